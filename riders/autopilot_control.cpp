// The auto pilot's controller: target speed, traffic, aim, lean within
// grip, counter-steering and throttle for one computer rider and one tic.
#include "riders/autopilot_local.h"
#include "riders/autopilot_path.h"
#include "riders/ground_contacts.h"
#include "riders/lap_timing.h"
#include "riders/line_learning.h"
#include "riders/race_state.h"
#include "riders/racing_lines.h"
#include "riders/rider_setup.h"
#include "riders/rider_steering.h"

#include "terrain/terrain.h"

using namespace autopilot;

velocity_frame velocity_frame_of(vec3 v)
{
    float m = length(v);
    if (!(m > 0.0f))
        return {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    vec3 u = v * (1.0f / m);
    return {{-u.z, 0.0f, u.x}, -u};
}

float autopilot_current_radius(float speed, float load_factor, float lean)
{
    float t = std::tan(lean);
    float num = -(speed * speed);
    float den = 32.0f * load_factor * t;
    // Upright (or nearly): the circle is the straight line ahead.
    if (!(std::fabs(den) * straight_radius > std::fabs(num)))
        return lean < 0.0f ? straight_radius : -straight_radius;
    return num / den;
}

float autopilot_radius_toward(vec3 target, float rho, const velocity_frame& frame)
{
    float p = dot(target, frame.side), q = dot(target, frame.back);
    if (!(q < 0.0f))
        return p < 0.0f ? -10.0f : 10.0f;
    // The point of our current turning circle (centre rho along s) nearest
    // to the target; the straight line s = 0 when the circle is that big.
    float xs, xb;
    if (std::fabs(rho) >= straight_radius * 0.1f) {
        xs = 0.0f;
        xb = q;
    } else {
        float ds = p - rho, db = q;
        float len = std::sqrt(ds * ds + db * db);
        if (len > 0.0f) {
            float k = std::fabs(rho) / len;
            xs = rho + ds * k;
            xb = db * k;
        } else {
            xs = 0.0f;
            xb = 0.0f;
        }
    }
    float es = p + 2.0f * (p - xs), eb = q + 2.0f * (q - xb);
    float es2 = es * es;
    if (std::fabs(es) < 1e-6f) {
        es = es < 0.0f ? -1e-6f : 1e-6f;
        es2 = 1e-12f;
    }
    return (es2 + eb * eb) / (2.0f * es);
}

namespace {

// From the frame body to the path point at fractional position q.
vec3 path_target_at(const rider* r, float q)
{
    int c = (int)std::floor(q);
    const line_point& a = path_point(r, c);
    const line_point& b = path_point(r, c + 1);
    float f = q - (float)c;
    vec3 pa = point_position(a);
    return pa + (point_position(b) - pa) * f - body_position(r->bodies[body_frame]);
}

// A ground-plane offset seen from our course: feet ahead along it and to
// its side (along the side vector).
struct course_offset {
    float along, across;
};

course_offset on_course(vec3 d, const velocity_frame& f)
{
    return {-(d.x * f.back.x + d.z * f.back.z), d.x * f.side.x + d.z * f.side.z};
}

} // namespace

float autopilot_turn_radius(const rider* r, float q, float rho, const velocity_frame& frame)
{
    return autopilot_radius_toward(path_target_at(r, q), rho, frame);
}

int path_airborne_ahead(const rider* r, int index)
{
    const int n = r->autopilot_path.count;
    const int end = index + 20 < n ? index + 20 : n;
    for (int i = index < 0 ? 0 : index; i < end; ++i)
        if (path_point(r, i).speed < 0.0f && path_point(r, i + 1).speed < 0.0f)
            return i;
    return -1;
}

void autopilot_throttle(rider* r, float v, float d)
{
    dBodyID frame = r->bodies[body_frame];
    if (!(r->rear_contact.depth > 0.0f)) {
        rider_set_clutch_input(r, 1.0f);
        rider_set_front_brake_input(r, 0.0f);
        rider_set_rear_brake_input(r, 0.0f);
        float q = body_spin_about(frame, 0);
        float yf = body_position(r->bodies[body_front_wheel]).y;
        float yr = body_position(r->bodies[body_rear_wheel]).y;
        if ((yr > yf && q < 0.0f) || q < -pi / 4.0f) {
            // Spinning the rear wheel up lifts the nose.
            rider_set_throttle_input(r, 1.0f);
            rider_set_clutch_input(r, 0.125f);
        } else {
            rider_set_throttle_input(r, 0.0f);
            rider_set_clutch_input(r, 0.125f);
            if (yf > yr + 1.0f && q >= -pi / 8.0f) {
                // Braking the rear wheel drops the nose.
                rider_set_clutch_input(r, 0.0f);
                rider_set_rear_brake_input(r, 1.0f);
            }
        }
        return;
    }
    if (v < d - 1.0f) {
        rider_set_throttle_input(r, 1.0f);
        rider_set_front_brake_input(r, 0.0f);
        rider_set_rear_brake_input(r, 0.0f);
    } else if (v < d) {
        rider_set_throttle_input(r, clamp01(d - v));
        rider_set_front_brake_input(r, 0.0f);
        rider_set_rear_brake_input(r, 0.0f);
    } else {
        rider_set_throttle_input(r, 0.0f);
        rider_set_front_brake_input(r, clamp01(v - d));
        rider_set_rear_brake_input(r, clamp01(v - d));
    }
    if (r->gear > 0) {
        rider_set_clutch_input(r, 1.0f);
    } else {
        float rpm = r->crank_speed * 9.549296585513721f;
        // The first of the row's shift speeds (down, up, top).
        float first_shift = bike_models[r->bike_index].shift_down_rpm;
        rider_set_clutch_input(r, clamp01((rpm - (first_shift - 1000.0f)) / 1000.0f));
    }
}

namespace {

struct box {
    vec3 corner[4]; // back-left, front-left, front-right, back-right (ground plane)
};

// A rider's traffic box: 2 ft either side, from 4 ft behind to |v| + 4 ft
// ahead along its velocity frame.
box traffic_box(vec3 p, const velocity_frame& f, float speed)
{
    vec3 s = f.side * 2.0f, back = f.back * 4.0f, front = f.back * -(speed + 4.0f);
    box b;
    b.corner[0] = p - s + back;
    b.corner[1] = p - s + front;
    b.corner[2] = p + s + front;
    b.corner[3] = p + s + back;
    return b;
}

// Which side of the line a to b the point lies on; on the line counts as
// the positive side.
bool positive_side(vec3 a, vec3 b, vec3 p)
{
    return (b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x) >= 0.0f;
}

bool segments_cross(vec3 a1, vec3 a2, vec3 b1, vec3 b2)
{
    return positive_side(b1, b2, a1) != positive_side(b1, b2, a2) &&
           positive_side(a1, a2, b1) != positive_side(a1, a2, b2);
}

// Left, front, right and back sides, each against the same side.
bool boxes_meet(const box& a, const box& b)
{
    for (int k = 0; k < 4; ++k)
        if (segments_cross(a.corner[k], a.corner[(k + 1) % 4], b.corner[k], b.corner[(k + 1) % 4]))
            return true;
    return false;
}

} // namespace

bool traffic_in_the_way(vec3 p, vec3 v, vec3 pj, vec3 vj)
{
    const velocity_frame f = velocity_frame_of(v), fj = velocity_frame_of(vj);
    vec3 dp = pj - p;
    vec3 uu = -(f.back + fj.back);
    if (!(dp.x * uu.x + dp.z * uu.z > 0.0f))
        return false;
    // A rider whose frame lies in our box, less than 3 ft to the side of
    // our course (a bike and rider are narrower than that), is in our way
    // whatever its heading: boxes that run along each other have no pair
    // of corresponding sides that cross, so the side test alone never sees
    // the rider right ahead of us on our own line. Riders of neighbouring
    // gates, 3.25 ft apart on parallel courses, still do not see each other.
    const float m = length(v), mj = length(vj);
    float along = -(dp.x * f.back.x + dp.z * f.back.z), across = dp.x * f.side.x + dp.z * f.side.z;
    if (along > 0.0f && along < m + 4.0f && std::fabs(across) < 3.0f)
        return true;
    return boxes_meet(traffic_box(p, f, m), traffic_box(pj, fj, mj));
}

// A fallen rider and its bike lie across more ground than a rider up.
// Riders on the neighbouring racing line, 4 ft over, did not see one as
// traffic, rode into the bike lying across their line and fell on it in
// turn: one fall in a rhythm lane or the whoops became a heap of ten. A
// rider at speed also needs more than a second's warning to brake for one
// lying still or crawling: the reach is one and a half seconds and 6 ft.
bool hazard_in_the_way(vec3 p, vec3 v, vec3 pj, float half_width)
{
    const course_offset o = on_course(pj - p, velocity_frame_of(v));
    return o.along > 0.0f && o.along < 1.5f * length(v) + 6.0f && std::fabs(o.across) < half_width;
}

bool rider_is_hazard(vec3 v, vec3 vj, bool down, bool recovering)
{
    if (down || recovering)
        return true;
    const float m = std::sqrt(v.x * v.x + v.z * v.z);
    if (!(m > 0.0f))
        return false;
    const float along = (vj.x * v.x + vj.z * v.z) / m;
    return along < 0.5f * m && along < m - 10.0f;
}

namespace {

// The nearest rider in our way ahead of us (its view in *ahead); false for
// none. Riders too far apart for their boxes to meet, or for a hazard's
// reach, are passed over on their distance alone. hazard tells whether it
// is one (down, recovering or crawling).
bool rider_ahead(const rider* r, vec3 p, vec3 v, traffic_rider* ahead, bool* hazard)
{
    const float m = length(v);
    const float my_reach = m + 4.0f + 2.0f;
    const float hazard_reach = 1.5f * m + 6.0f + 5.0f;
    bool found = false;
    float best_d = 0.0f;
    *hazard = false;
    for (int j = 0; j < rider_slot_count; ++j) {
        traffic_rider scratch;
        const traffic_rider* o = traffic_rider_at(j, &scratch);
        if (!o || o->who == r)
            continue;
        const vec3 pj = o->p;
        // Far beyond both reaches on the squared distance, with a margin
        // far wider than the rounding of the root: the same riders are
        // passed over as by the distance itself, without its root.
        const float box_reach = my_reach + o->speed + 6.0f;
        const float far = (box_reach > hazard_reach ? box_reach : hazard_reach) * 1.001f;
        const float dx = pj.x - p.x, dz = pj.z - p.z;
        if (dx * dx + dz * dz > far * far)
            continue;
        float d = horizontal_distance(pj, p);
        const vec3 vj = o->v;
        const bool box_near = d <= box_reach;
        if (!box_near && !(d <= hazard_reach))
            continue;
        // A rider down or recovering lies or wheels across more ground
        // than one crawling upright on its line.
        traffic_flags_read(j);
        const bool down = o->down, recovering = o->recovering;
        const bool is_hazard = rider_is_hazard(v, vj, down, recovering) &&
                               hazard_in_the_way(p, v, pj, down || recovering ? 5.0f : 3.5f);
        if (!is_hazard && !(box_near && traffic_in_the_way(p, v, pj, vj)))
            continue;
        if (!found || d < best_d) {
            *ahead = *o;
            found = true;
            best_d = d;
            *hazard = is_hazard;
        }
    }
    return found;
}

// Holds the speed target back for the rider ahead: at its speed around our
// turn when close, and braking toward it in time when closing in. hazard
// tells whether the rider ahead is one (rider_ahead).
float traffic_speed(rider* r, float d, vec3 p, vec3 v, const velocity_frame& f, float m, float rho, bool* hazard)
{
    traffic_rider o;
    if (!rider_ahead(r, p, v, &o, hazard))
        return d;
    float tau = seconds_between(current_tic, gate_drop_tic);
    tau = tau < 100.0f ? tau : 100.0f;
    float race = clamp01((tau - 3.0f) * 0.5f) * clamp01((tau - 120.0f) * -0.01f);
    const vec3 pj = o.p;
    const vec3 vj = o.v;
    vec3 c = p + f.side * rho;
    vec3 rel = pj - c;
    float rr = length_sq(rel);
    vec3 w = rr > 0.0f ? vj - rel * (dot(vj, rel) / rr) : vj;
    float g = dot(w, f.back) < 0.0f ? length(w) : 0.0f;
    // A hazard is followed at the speed it makes along our course: one
    // crossing it, or wheeling about in recovery, at 10 ft/s made way for
    // no one, and riders at its full speed ran into its side.
    if (*hazard) {
        float along = -dot(vj, f.back);
        g = along > 0.0f ? (along < g ? along : g) : 0.0f;
    }
    float s = 8.0f * race + 12.0f;
    float dist = length(p - pj);
    if (dist < s)
        return d < g * (1.0f - 0.25f * race) ? d : g * (1.0f - 0.25f * race);
    if (d > g) {
        float tb = 0.2f * (m - g);
        float x = (m * tb - 2.5f * tb * tb) - (g * tb + dist);
        if (x > -s) {
            // Held up: this run says nothing about the lines' worth.
            for (int& id : r->picked_line_ids)
                id = 0;
            d = d + clamp01((s + x) / 3.0f) * (g - d);
        }
    }
    return d;
}

// The side of our course the racing lines of a section reach near the
// point q (ground plane, feet along the side vector from p): lines whose
// nearest point lies within 15 ft of q widen [lo, hi].
void line_reach(int ts, vec3 p, vec3 q, const velocity_frame& f, float* lo, float* hi)
{
    const racing_line* lines = section_lines(ts);
    if (!lines)
        return;
    traffic_lines_read();
    for (int i = 0; i < lines_per_section; ++i) {
        const racing_line& line = lines[i];
        int best = -1;
        float best_d = 0.0f;
        for (int k = 0; k < line.point_count; ++k) {
            float d = horizontal_distance(point_position(line.points[k]), q);
            if (best < 0 || d < best_d) {
                best = k;
                best_d = d;
            }
        }
        if (best < 0 || !(best_d < 15.0f))
            continue;
        const float across = on_course(point_position(line.points[best]) - p, f).across;
        *lo = across < *lo ? across : *lo;
        *hi = across > *hi ? across : *hi;
    }
}

// The slowest a rider steps aside round a hazard (ft/s).
constexpr float passing_min_speed = 15.0f;

// The side step round a hazard ahead (a rider down, recovering or
// crawling on or beside our line): the offset, in feet along our side
// vector, to add to the aim so that we pass 5.5 ft from it on the side with
// room. The room is the reach of the racing lines there (the band the
// track leaves for riding) and a lane clear of other riders; 0 when no
// hazard is near our course or neither side has room. A queue behind one
// fallen rider held up the field and the riders in it fell over each
// other when it broke up.
float passing_offset(const rider* r, vec3 p, vec3 v, const velocity_frame& f, float m)
{
    // At walking pace the velocity frame swings with every wobble: the
    // side step flipped from one side to the other, and two riders
    // crawling after a fall stepped into each other again and again.
    if (m < passing_min_speed)
        return 0.0f;
    const float reach = 1.5f * m + 6.0f;
    const rider* hz = nullptr;
    vec3 hz_p = {0.0f, 0.0f, 0.0f};
    float hz_along = 0.0f, hz_across = 0.0f;
    for (int j = 0; j < rider_slot_count; ++j) {
        vec3 pj;
        const rider* who = traffic_position_at(j, &pj);
        if (!who || who == r)
            continue;
        const auto [along, across] = on_course(pj - p, f);
        if (!(along > -4.0f && along < reach && std::fabs(across) < 6.0f))
            continue;
        traffic_flags_read(j);
        traffic_rider scratch;
        const traffic_rider* o = traffic_rider_at(j, &scratch);
        if (!rider_is_hazard(v, o->v, o->down, o->recovering))
            continue;
        if (!hz || along < hz_along) {
            hz = who;
            hz_p = pj;
            hz_along = along;
            hz_across = across;
        }
    }
    if (!hz)
        return 0.0f;
    // Our path's place abreast of the hazard.
    const int n = r->autopilot_path.count;
    float path_across = 0.0f;
    {
        float best_d = -1.0f;
        const vec3 q = hz_p;
        const int from = (int)std::floor(autopilot_path_progress(r));
        for (int i = from; i < n && i < from + 12; ++i) {
            vec3 t = point_position(path_point(r, i));
            float d = horizontal_distance(t, q);
            if (best_d < 0.0f || d < best_d) {
                best_d = d;
                path_across = on_course(t - p, f).across;
            }
        }
    }
    const float clearance = 5.5f;
    if (std::fabs(hz_across - path_across) >= clearance)
        return 0.0f;
    float lo = 1.0e9f, hi = -1.0e9f;
    const vec3 q = hz_p;
    const int s = timing_section_index(rider_get_timing_position(r));
    if (line_table_sections() > 0 && s >= 0) {
        line_reach(table_section(s), p, q, f, &lo, &hi);
        line_reach(table_section(s + 1), p, q, f, &lo, &hi);
    }
    if (!(lo <= hi))
        return 0.0f;
    lo -= 2.0f;
    hi += 2.0f;
    float best = 0.0f;
    bool found = false;
    for (int side = 0; side < 2; ++side) {
        const float lane = side == 0 ? hz_across + clearance : hz_across - clearance;
        if (lane < lo || lane > hi)
            continue;
        const float shift = lane - path_across;
        if (std::fabs(shift) > 9.0f)
            continue;
        bool clear = true;
        for (int j = 0; j < rider_slot_count && clear; ++j) {
            vec3 pj;
            const rider* who = traffic_position_at(j, &pj);
            if (!who || who == r || who == hz)
                continue;
            const auto [along, across] = on_course(pj - p, f);
            // From beside and behind us (a rider coming up on that side)
            // to 15 ft past the hazard; one on our own course is the
            // traffic rule's.
            if (along > -8.0f && along < hz_along + 15.0f && std::fabs(across - lane) < 3.0f &&
                std::fabs(across) > 1.5f)
                clear = false;
        }
        if (clear && (!found || std::fabs(shift) < std::fabs(best))) {
            best = shift;
            found = true;
        }
    }
    return found ? best : 0.0f;
}

// The radius toward the path point at fractional position q moved by
// offset along our side vector.
float offset_turn_radius(const rider* r, float q, float offset, float rho, const velocity_frame& frame)
{
    return autopilot_radius_toward(path_target_at(r, q) + frame.side * offset, rho, frame);
}

// Straight path points ahead: from l + 1, within a narrow cone ahead.
int straight_points(const rider* r, int l, vec3 p, const velocity_frame& f)
{
    const int n = r->autopilot_path.count;
    const int end = l + 7 < n ? l + 7 : n;
    int count = 0;
    for (int i = l + 1; i < end; ++i) {
        vec3 t = point_position(path_point(r, i)) - p;
        float side = t.x * f.side.x + t.z * f.side.z;
        float ahead = -(t.x * f.back.x + t.z * f.back.z);
        if (!(ahead > 0.0f) || !(std::fabs(side) <= 0.125f * ahead))
            break;
        ++count;
    }
    return count;
}

// The lean clamped to what the ground's bank and grip allow at a point.
float grip_limited(float lean_target, float lean, dBodyID frame, float x, float z)
{
    if (!rider_ground)
        return lean_target;
    float n[3];
    terrain_normal_at(rider_ground, x, z, n);
    dVector3 local;
    dBodyVectorFromWorld(frame, n[0], n[1], n[2], local);
    float beta = std::atan2((float)local[0], (float)local[1]);
    float gamma = std::atan(tile_grip_at(rider_ground, x, z));
    gamma = gamma < 3.0f * pi / 8.0f ? gamma : 3.0f * pi / 8.0f;
    return clamp(lean_target, (lean - beta) - gamma, (lean - beta) + gamma);
}

// A dead band: v moved toward 0 by band, capped at 0.
float dead_band(float v, float band)
{
    if (v < 0.0f) {
        v += band;
        return v < 0.0f ? v : 0.0f;
    }
    v -= band;
    return v > 0.0f ? v : 0.0f;
}

// The counter-steering gain on the roll-rate error, 4, eased to 1 over
// the last second before a take-off (h seconds away). A bump on the face
// sets the bike rolling; at full gain the bars, saturated above 0.375 rad/s
// of error, turned it past level before the roll had answered, and the
// bike left the lip rolling the other way as fast (measured on the field
// races: a mean 0.4 rad/s at take-off, 40 % of jumps above 0.3), to land
// leaning and slide out.
float takeoff_gain(float h)
{
    return 4.0f - 3.0f * clamp01(1.0f - h);
}

} // namespace

float autopilot_passing_offset(const rider* r)
{
    const vec3 p = body_position(r->bodies[body_frame]);
    const vec3 v = body_velocity(r->bodies[body_frame]);
    return passing_offset(r, p, v, velocity_frame_of(v), length(v));
}

void autopilot_control(rider* r)
{
    if (seconds_between(current_tic, r->progress_tic) > 3.0f) {
        r->stuck_state = 3;
        r->recovery_tic = current_tic;
        return;
    }
    rider_set_dab_input(r, 0.0f);
    dBodyID frame = r->bodies[body_frame];
    const vec3 p = body_position(frame);
    const vec3 v = body_velocity(frame);
    const float m = length(v);
    const velocity_frame f = velocity_frame_of(v);
    const float lam = body_lean_angle(frame);
    const float omega = body_spin_about(frame, 2);

    const float u = autopilot_path_progress(r);
    const int l = (int)std::floor(u);
    const float frac = u - (float)l;
    float d = std::fabs(path_point(r, l).speed) +
              (std::fabs(path_point(r, l + 1).speed) - std::fabs(path_point(r, l).speed)) * frac;

    // Seconds to the next take-off (points are a quarter second apart).
    const int a = path_airborne_ahead(r, l);
    float h = 1000000.0f;
    // Standing still, no take-off comes (and nothing divides by 0).
    if (a >= 0 && m > 0.01f)
        h = length(point_position(path_point(r, l)) - p) / m + 0.25f * (float)(a - l);

    const float fy = r->front_contact.feedback.f1[1] + r->rear_contact.feedback.f1[1];
    float load = fy / (32.0f * r->total_mass) - 1.0f;
    const float G = load > 1.0f ? load : 1.0f;
    float L = pi / G;
    const float rho = autopilot_current_radius(m, G, lam);

    bool hazard = false;
    d = traffic_speed(r, d, p, v, f, m, rho, &hazard);
    // A hazard ahead (down, recovering or crawling) holds us back even on
    // a jump's approach (below): the take-off rule's speed rode into it.
    const float hazard_speed = hazard ? d : 1.0e9f;

    // Round a hazard ahead rather than into it or stopped behind it.
    const float side_step = rider_get_timing_position(r) <= 0 ? 0.0f : passing_offset(r, p, v, f, m);

    float k, A;
    if (rider_get_timing_position(r) <= 0) {
        A = autopilot_turn_radius(r, u + 4.0f, rho, f);
        k = 4.0f;
    } else {
        int ns = straight_points(r, l, p, f);
        float cs = clamp01((20.0f - (float)ns) / 17.0f);
        k = 4.0f * cs;
        L = cs * L;
        if (h < 2.0f) {
            float N = clamp01(2.0f * (2.0f - h));
            vec3 t = (point_position(path_point(r, l + 3)) - p) * (1.0f - N) +
                     (point_position(path_point(r, a + 3)) - point_position(path_point(r, a))) * N + f.side * side_step;
            A = autopilot_radius_toward(t, rho, f);
        } else if (side_step != 0.0f) {
            A = offset_turn_radius(r, u + 3.0f, side_step, rho, f);
        } else if (ns > 4 && std::fabs(lam) < pi / 8.0f) {
            A = autopilot_turn_radius(r, u + 3.0f, rho, f);
        } else {
            A = autopilot_turn_radius(r, u + 2.0f, rho, f);
        }
    }

    const float lean_wanted = std::atan2(-(m * m) / A, 32.0f * G);
    float lt = lean_wanted;
    for (int i = l + 4; i >= l; --i) {
        const line_point& q = path_point(r, i);
        lt = grip_limited(lt, lam, frame, q.x, q.z);
    }
    {
        vec3 fp = body_position(r->bodies[body_front_wheel]);
        vec3 fv = body_velocity(r->bodies[body_front_wheel]);
        lt = grip_limited(lt, lam, frame, fp.x + 0.25f * fv.x, fp.z + 0.25f * fv.z);
    }
    if (lt != lean_wanted) {
        r->limit_tic = current_tic;
        float hold = std::sqrt(32.0f * G * std::fabs(A) * std::tan(std::fabs(lt)));
        d = d < hold ? d : hold;
    }

    // A wheel in the air slides on nothing.
    float e = 1.0f;
    if (r->front_contact.depth > 0.0f)
        e = clamp01((16.0f - length(r->front_contact.slip)) / 16.0f);

    if (m < 7.5f) {
        e = 1.0f;
        lt = 0.0f;
    } else if (m < 10.0f) {
        float o = clamp01(0.4f * (m - 7.5f));
        e = 1.0f + o * (e - 1.0f);
        lt = o * lt;
    }
    if (h < 3.0f) {
        float o = clamp01(0.5f * (3.0f - h));
        e = e + (1.0f - e) * o;
        float floor_speed = std::fabs(path_point(r, l).speed) + 2.0f;
        d = d + ((floor_speed > m ? floor_speed : m) - d) * o;
        d = d < hazard_speed ? d : hazard_speed;
        float pm = pi / 2.0f - (pi / 2.0f - pi / 16.0f) * o;
        lt = clamp(lt, -pm, pm);
        L = L + clamp01((3.0f - h) / 3.0f) * (pi / 8.0f - L);
    }

    float roll = k * (lt - lam);
    if ((lam < 0.0f && roll >= 0.0f) || (lam >= 0.0f && roll < 0.0f))
        L = 2.0f * L;
    roll = clamp(roll, -L, L);

    rider_set_full_lock_speed(r, 1.0f);
    rider_set_restricted_lock_speed(r, 50.0f);
    rider_set_restricted_lock(r, clamp((1.0f + 4.0f * clamp01(std::fabs(roll) / pi)) * (pi / 180.0f), 0.0f, pi / 4.0f));

    dJointID steering = r->joints[joint_steering];
    const float alpha = (float)dJointGetHingeAngle(steering), alpha_rate = (float)dJointGetHingeAngleRate(steering);
    const float sigma = front_wheel_travel_angle(r);
    float dp = dead_band(clamp(sigma - alpha, -0.25f, 0.25f), 1.0f / 32.0f);
    float x = dead_band(8.0f * dp - alpha_rate, 1.0f / 2400.0f);
    float ft = x < -4.0f / 3.0f ? -2.0f / 3.0f : (x > 4.0f / 3.0f ? 2.0f / 3.0f : x / 2.0f);
    if (!(r->front_contact.depth > 0.0f)) {
        rider_set_steer_input(r, ft);
    } else {
        float kappa = clamp01((4.0f - length(r->front_contact.slip)) / 4.0f);
        float er = roll - omega;
        rider_set_steer_input(r, clamp(ft + kappa * (takeoff_gain(h) * (clamp(er, -0.125f, 0.125f) - er) - ft),
                                       -1.0f, 1.0f));
    }

    autopilot_throttle(r, m, d);

    float wanted = e * r->throttle;
    float level;
    if (seconds_at(r->limit_tic) + 0.125f > seconds_at(current_tic)) {
        level = r->throttle_level + 1.0f / 32.0f;
        level = level < wanted ? level : wanted;
    } else {
        level = r->throttle_level - 1.0f / 32.0f;
        if (!(level > wanted))
            level = wanted < 1.0f ? wanted : 1.0f;
    }
    r->throttle_level = level;
    rider_set_throttle_input(r, clamp01(level));
}

// The emulated matrix stacks: every operation against a double-precision
// reference, the stack ends, mode and unit selection, refused degenerate
// transforms, and which tops reach the current program.
#include "gl_test_support.h"

#include <array>
#include <cmath>
#include <functional>
#include <random>

namespace {

using dmat = std::array<double, 16>; // column-major, like the stacks

dmat identity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Returns a times b, so b reaches a vertex first, just as a GL matrix call multiplies on the right
// of the top. Row i of column j is at j * 4 + i.
dmat multiply(const dmat& a, const dmat& b)
{
    dmat r{};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k)
                r[j * 4 + i] += a[k * 4 + i] * b[j * 4 + k];
    return r;
}

dmat translation(double x, double y, double z)
{
    dmat m = identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

dmat scaling(double x, double y, double z)
{
    dmat m = identity();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

// The matrix glRotatef is documented to multiply by, written out by rows.
dmat rotation(double degrees, double x, double y, double z)
{
    // The formula needs a unit axis, and a zero axis would divide by zero. The axes used here have
    // a length: (3, -4, 12) has 13.
    double len = std::sqrt(x * x + y * y + z * z);
    x /= len;
    y /= len;
    z /= len;
    double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double rows[3][3] = {
        {x * x * (1 - c) + c, x * y * (1 - c) - z * s, x * z * (1 - c) + y * s},
        {y * x * (1 - c) + z * s, y * y * (1 - c) + c, y * z * (1 - c) - x * s},
        {z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, z * z * (1 - c) + c},
    };
    dmat m = identity();
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            m[col * 4 + r] = rows[r][col];
    return m;
}

dmat frustum(double l, double r, double b, double t, double n, double f)
{
    // Starts from zeros instead of the identity: entry 15 has to be 0 so that entry 11 alone makes
    // w equal to -z.
    dmat m{};
    m[0] = 2 * n / (r - l);
    m[5] = 2 * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    m[11] = -1;
    m[14] = -2 * f * n / (f - n);
    return m;
}

dmat ortho(double l, double r, double b, double t, double n, double f)
{
    dmat m = identity();
    m[0] = 2 / (r - l);
    m[5] = 2 / (t - b);
    m[10] = -2 / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
    return m;
}

dmat top_as_double()
{
    dmat m;
    const float* t = matrix_top(matrix_stacks.current_stack);
    for (int i = 0; i < 16; ++i)
        m[i] = t[i];
    return m;
}

void load(const dmat& m)
{
    // Rounding to float means the loaded top can differ slightly from m, so a reference has to
    // start from the top read back, not from m.
    float f[16];
    for (int i = 0; i < 16; ++i)
        f[i] = float(m[i]);
    tqglLoadMatrixf(f);
}

// Single-precision products against the double reference: a few float
// roundings of the largest entry.
void expect_near_reference(const dmat& reference, const char* what)
{
    dmat got = top_as_double();
    // The allowance grows with the largest entry because rounding errors in a sum follow its
    // largest term: 10 allows 4e-5, for the small entries as well. It doesn't shrink below 4e-6.
    double scale = 1;
    for (double v : reference)
        scale = std::max(scale, std::fabs(v));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], reference[i], 4e-6 * scale) << what << " entry " << i;
}

// One operation applied to the stacks and to the reference.
struct matrix_case {
    // apply works on whichever stack is current. reference gets the top from before and returns
    // the one expected after; identity and load ignore it because they replace the top.
    const char* name;
    std::function<void()> apply;
    std::function<dmat(const dmat&)> reference;
};

// The entries have no symmetry, so a transposed matrix or a product in the wrong order gives a
// different result.
const dmat kStart = {0.9, -0.2, 0.3, 0, 0.25, 1.1, -0.4, 0, -0.3, 0.5, 0.8, 0, 3, -2, 7, 1};

std::vector<matrix_case> cases()
{
    // The 0.1 is in the bottom row, so a product that took that row to be 0, 0, 0, 1 would be
    // caught.
    const float m[16] = {2, 0.5f, -1, 0, 0.25f, 3, 0.75f, 0, 1, -2, 0.5f, 0.1f, 4, 5, -6, 1};
    dmat md;
    for (int i = 0; i < 16; ++i)
        md[i] = m[i];
    // The lambdas copy m and md because both are gone when this function returns. The last case
    // passes the top itself as the factor: a product written in place would read entries it had
    // already overwritten.
    return {
        {"identity", [] { tqglLoadIdentity(); }, [](const dmat&) { return identity(); }},
        {"load", [m] { tqglLoadMatrixf(m); }, [md](const dmat&) { return md; }},
        {"mult", [m] { tqglMultMatrixf(m); }, [md](const dmat& t) { return multiply(t, md); }},
        {"translate", [] { tqglTranslatef(1.5f, -2.25f, 10); },
         [](const dmat& t) { return multiply(t, translation(1.5, -2.25, 10)); }},
        {"scale", [] { tqglScalef(2, -0.5f, 3); }, [](const dmat& t) { return multiply(t, scaling(2, -0.5, 3)); }},
        {"rotate x", [] { tqglRotatef(30, 1, 0, 0); }, [](const dmat& t) { return multiply(t, rotation(30, 1, 0, 0)); }},
        {"rotate y", [] { tqglRotatef(-75, 0, 1, 0); }, [](const dmat& t) { return multiply(t, rotation(-75, 0, 1, 0)); }},
        {"rotate z", [] { tqglRotatef(90, 0, 0, 1); }, [](const dmat& t) { return multiply(t, rotation(90, 0, 0, 1)); }},
        {"rotate long skew axis", [] { tqglRotatef(200, 3, -4, 12); },
         [](const dmat& t) { return multiply(t, rotation(200, 3, -4, 12)); }},
        {"frustum", [] { tqglFrustum(-1.2, 0.8, -0.75, 0.6, 0.5, 2000); },
         [](const dmat& t) { return multiply(t, frustum(-1.2, 0.8, -0.75, 0.6, 0.5, 2000)); }},
        {"ortho", [] { tqglOrtho(0, 640, 480, 0, -1, 1); },
         [](const dmat& t) { return multiply(t, ortho(0, 640, 480, 0, -1, 1)); }},
        {"mult by its own top", [] { tqglMultMatrixf(matrix_top(matrix_stacks.current_stack)); },
         [](const dmat& t) { return multiply(t, t); }},
    };
}

class MatrixTest : public fake_gl_test {};

TEST_F(MatrixTest, EveryOperationAgreesWithTheDoubleReference)
{
    for (const matrix_case& c : cases()) {
        for (GLenum mode : {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE}) {
            tqglMatrixMode(mode);
            load(kStart);
            // Read back after the load, so the reference starts from the same floats as the stack
            // and measures the error of the one operation.
            dmat before = top_as_double();
            matrix_stacks.dirty_mask = 0;
            c.apply();
            expect_near_reference(c.reference(before), c.name);
            // Comparing the whole mask also fails an operation that marks a second stack.
            EXPECT_EQ(matrix_stacks.dirty_mask, 1u << matrix_stacks.current_stack) << c.name;
        }
    }
}

TEST_F(MatrixTest, LongMixedSequenceStaysWithTheReference)
{
    // The fixed seed makes a failing sequence come back on the next run.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> value(-2, 2);
    std::vector<matrix_case> all = cases();
    dmat reference = identity();
    std::vector<dmat> saved;
    for (int step = 0; step < 400; ++step) {
        // The two numbers past the last case stand for push and pop.
        int pick = int(rng() % (all.size() + 2));
        if (pick == int(all.size())) {
            tqglPushMatrix();
            // Mirrors the stack's limit: with 31 levels saved a push is refused and the top stays,
            // so nothing may be saved here either. The pop below does the same for an empty stack.
            if (saved.size() < 31)
                saved.push_back(reference);
        } else if (pick == int(all.size()) + 1) {
            tqglPopMatrix();
            if (!saved.empty()) {
                reference = saved.back();
                saved.pop_back();
            }
        } else if (all[size_t(pick)].name == std::string("rotate long skew axis")) {
            // z lies between 1 and 5, which keeps the axis away from zero, where the stack refuses
            // and the reference can't normalise. The variables give both sides the same values.
            float a = value(rng) * 90, x = value(rng), y = value(rng), z = value(rng) + 3;
            tqglRotatef(a, x, y, z);
            reference = multiply(reference, rotation(a, x, y, z));
        } else if (all[size_t(pick)].name == std::string("translate")) {
            float x = value(rng), y = value(rng), z = value(rng);
            tqglTranslatef(x, y, z);
            reference = multiply(reference, translation(x, y, z));
        } else if (all[size_t(pick)].name == std::string("frustum") ||
                   all[size_t(pick)].name == std::string("mult by its own top") ||
                   all[size_t(pick)].name == std::string("mult") || all[size_t(pick)].name == std::string("scale")) {
            // Growing products would swamp the comparison; the single-step
            // test covers these.
            continue;
        } else {
            // Identity, load, the rotations about one axis and ortho arrive here. Identity and
            // load also wipe out the drift gathered so far.
            all[size_t(pick)].apply();
            reference = all[size_t(pick)].reference(reference);
        }
        // The reference is kept in double throughout, so the float stack may
        // drift by accumulated rounding: allow for the steps taken.
        dmat got = top_as_double();
        // The allowance is relative for large entries, with 1e-4 as the least so that entries near
        // zero aren't held to an impossible precision.
        for (int i = 0; i < 16; ++i)
            ASSERT_NEAR(got[i], reference[i], 1e-4 * std::max(1.0, std::fabs(reference[i]))) << "step " << step;
    }
}

// The call made last applies first: x = 1 is doubled to 2, then moved by 1 to 3. The other order
// would give (1 + 1) * 2 = 4.
TEST_F(MatrixTest, TranslateThenScaleMapsAVertexAsFixedFunctionGlWould)
{
    tqglTranslatef(1, 2, 3);
    tqglScalef(2, 2, 2);
    const float* t = matrix_top(0);
    float v[4] = {1, 0, 0, 1};
    float out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = t[i] * v[0] + t[4 + i] * v[1] + t[8 + i] * v[2] + t[12 + i] * v[3];
    EXPECT_FLOAT_EQ(out[0], 3);
    EXPECT_FLOAT_EQ(out[1], 2);
    EXPECT_FLOAT_EQ(out[2], 3);
}

TEST_F(MatrixTest, ThirtyOnePushesSucceedAndTheThirtySecondIsRefused)
{
    log_capture log;
    // The stack has 32 levels, depth 0 to 31. Translating before each push gives the levels
    // different x values, 1 at depth 0 up to 31 at depth 30, so a pop to the wrong level shows.
    for (int i = 0; i < 31; ++i) {
        tqglTranslatef(1, 0, 0);
        tqglPushMatrix();
    }
    EXPECT_EQ(matrix_stacks.depth[0], 31);
    EXPECT_EQ(log.count("tqglPushMatrix overflowed"), 0);
    tqglPushMatrix();
    // A refused push must not count, or the pops below would come out one level off.
    EXPECT_EQ(matrix_stacks.depth[0], 31);
    EXPECT_EQ(log.count("] Error: tqglPushMatrix overflowed\n"), 1);
    EXPECT_FLOAT_EQ(matrix_top(0)[12], 31); // the top is kept
    for (int i = 30; i >= 0; --i) {
        tqglPopMatrix();
        // Level i was translated i + 1 times before it was pushed.
        EXPECT_FLOAT_EQ(matrix_top(0)[12], float(i + 1)) << "after the pop to depth " << i;
    }
    EXPECT_EQ(log.count("tqglPopMatrix with empty stack"), 0);
    // One pop more than there were pushes: the depth must stop at 0 instead of going negative, and
    // the bottom matrix keeps its x of 1.
    tqglPopMatrix();
    EXPECT_EQ(matrix_stacks.depth[0], 0);
    EXPECT_EQ(log.count("] Error: tqglPopMatrix with empty stack\n"), 1);
    EXPECT_FLOAT_EQ(matrix_top(0)[12], 1);
}

TEST_F(MatrixTest, PushCopiesWithoutDirtyingAndPopDirties)
{
    tqglMatrixMode(GL_PROJECTION);
    tqglScalef(2, 3, 4);
    matrix_stacks.dirty_mask = 0;
    tqglPushMatrix();
    // The new level starts as a copy of the old top, so the matrix a program should see hasn't
    // changed and needs no sending.
    EXPECT_EQ(matrix_stacks.dirty_mask, 0u);
    EXPECT_FLOAT_EQ(matrix_top(1)[5], 3);
    tqglLoadIdentity();
    tqglPopMatrix();
    // The value is bit 1, for stack 1. A pop can bring back a matrix other than the one last sent,
    // so it has to mark the stack.
    EXPECT_EQ(matrix_stacks.dirty_mask, 2u);
    EXPECT_FLOAT_EQ(matrix_top(1)[10], 4);
    // The other stacks were not touched.
    EXPECT_EQ(matrix_stacks.depth[0], 0);
    EXPECT_FLOAT_EQ(matrix_top(0)[0], 1);
}

// Stack 0 is the modelview, 1 the projection, and 2 + unit the texture stack of a unit, so unit 2
// gives stack 4 and unit 1 gives stack 3.
TEST_F(MatrixTest, TextureModeFollowsTheActiveUnit)
{
    tqglActiveTexture(GL_TEXTURE2);
    tqglMatrixMode(GL_TEXTURE);
    EXPECT_EQ(matrix_stacks.current_stack, 4);
    tqglActiveTexture(GL_TEXTURE1);
    EXPECT_EQ(matrix_stacks.current_stack, 3);
    tqglMatrixMode(GL_MODELVIEW);
    tqglActiveTexture(GL_TEXTURE2);
    // Outside texture mode a new unit is remembered but doesn't move the current stack.
    EXPECT_EQ(matrix_stacks.current_stack, 0);
    EXPECT_EQ(matrix_stacks.active_unit, 2);
    tqglMatrixMode(GL_PROJECTION);
    EXPECT_EQ(matrix_stacks.current_stack, 1);
    tqglMatrixMode(0x1234); // not a matrix mode
    EXPECT_EQ(matrix_stacks.current_stack, 1);
    EXPECT_EQ(fake_gl_count("glActiveTexture(0x84c2)"), 2);
}

TEST_F(MatrixTest, UnitBeyondSevenReachesGlButIsNotTracked)
{
    log_capture log;
    tqglActiveTexture(GL_TEXTURE3);
    tqglMatrixMode(GL_TEXTURE);
    // Unit 8 would mean stack 2 + 8 = 10, past the last of the ten stacks, 0 to 9. The selection
    // therefore stays at unit 3 and stack 5.
    tqglActiveTexture(GL_TEXTURE0 + 8);
    EXPECT_EQ(fake_gl_count("glActiveTexture(0x84c8)"), 1);
    EXPECT_EQ(log.count("] Error: glActiveTexture out of range\n"), 1);
    EXPECT_EQ(matrix_stacks.active_unit, 3);
    EXPECT_EQ(matrix_stacks.current_stack, 5);
}

// Transforms that name no transform leave the top exactly as it was instead
// of filling it with NaN or infinities.
TEST_F(MatrixTest, DegenerateTransformsLeaveTheTopUnchanged)
{
    const struct {
        const char* name;
        std::function<void()> apply;
    } refused[] = {
        {"rotation about a zero axis", [] { tqglRotatef(45, 0, 0, 0); }},
        {"rotation about a NaN axis", [] { tqglRotatef(45, NAN, 0, 1); }},
        {"frustum with left = right", [] { tqglFrustum(1, 1, -1, 1, 1, 10); }},
        {"frustum with bottom = top", [] { tqglFrustum(-1, 1, 2, 2, 1, 10); }},
        {"frustum with near = far", [] { tqglFrustum(-1, 1, -1, 1, 5, 5); }},
        {"frustum with near at the eye", [] { tqglFrustum(-1, 1, -1, 1, 0, 10); }},
        {"frustum with far behind the eye", [] { tqglFrustum(-1, 1, -1, 1, 1, -10); }},
        {"ortho with left = right", [] { tqglOrtho(3, 3, 0, 1, -1, 1); }},
        {"ortho with bottom = top", [] { tqglOrtho(0, 1, 0, 0, -1, 1); }},
        {"ortho with near = far", [] { tqglOrtho(0, 1, 0, 1, 2, 2); }},
    };
    // Opened before the loop to take in the five frustum and three ortho refusals, of which one
    // message per kind is expected.
    log_capture log;
    for (const auto& c : refused) {
        // Loaded anew for each case, so a top damaged by one case doesn't reach the next.
        load(kStart);
        float before[16];
        memcpy(before, matrix_top(0), sizeof before);
        c.apply();
        // Compares the bytes, since NaN is unequal even to itself and a tolerance would let small
        // changes through.
        EXPECT_EQ(memcmp(before, matrix_top(0), sizeof before), 0) << c.name;
    }
    // Reported once per kind, not every frame.
    EXPECT_EQ(log.count("Error: tqglFrustum with an empty view volume\n"), 1);
    EXPECT_EQ(log.count("Error: tqglOrtho with an empty view volume\n"), 1);
    // An ortho volume behind the eye is legitimate.
    tqglLoadIdentity();
    tqglOrtho(0, 2, 0, 2, 1, -1);
    // Entry 10 is -2 / (far - near), here -2 / (-1 - 1) = 1, so swapped planes turn the sign of z
    // and nothing else fails.
    EXPECT_FLOAT_EQ(matrix_top(0)[10], 1);
}

TEST_F(MatrixTest, ProgramSwitchSendsEveryMatrixTheProgramHasOnTheNextDraw)
{
    glBindVertexArray(imm_batch.vertex_array); // a core context draws from a vertex array
    tqglTranslatef(5, 6, 7);
    tqglUseShader(shader_unlit);
    // Cleared after the switch, so the uploads counted below are those of the draw. tqglUseShader
    // by itself must not have sent them already.
    fake_gl.calls.clear();
    tqglDrawArrays(GL_POINTS, 0, 0);
    // unlit has u_modelview, u_projection and u_texture0 of the ten.
    EXPECT_EQ(fake_gl_count("glUniformMatrix4fv("), 3);
    GLuint unlit = get_shader_program(shader_unlit);
    std::vector<float> mv = fake_gl_uniform_values(unlit, "u_modelview");
    ASSERT_EQ(mv.size(), 16u);
    EXPECT_EQ(mv[12], 5);
    EXPECT_EQ(mv[14], 7);
    EXPECT_EQ(fake_gl_uniform_values(unlit, "u_projection").size(), 16u);
    EXPECT_EQ(fake_gl_uniform_values(unlit, "u_texture0").size(), 16u);
    EXPECT_EQ(matrix_stacks.dirty_mask, 0u);

    fake_gl.calls.clear();
    tqglDrawArrays(GL_POINTS, 0, 0);
    // No matrix changed since the last draw and the program is the same, so nothing is sent.
    EXPECT_EQ(fake_gl_count("glUniformMatrix4fv("), 0);

    tqglRotatef(10, 0, 1, 0);
    tqglDrawArrays(GL_POINTS, 0, 0);
    // The rotation marks the modelview alone; the program still holds the other two matrices.
    EXPECT_EQ(fake_gl_count("glUniformMatrix4fv("), 1);

    // A top the program lacks is dropped from the mask all the same.
    tqglActiveTexture(GL_TEXTURE5);
    tqglMatrixMode(GL_TEXTURE);
    tqglScalef(2, 2, 2);
    fake_gl.calls.clear();
    tqglDrawArrays(GL_POINTS, 0, 0);
    EXPECT_EQ(fake_gl_count("glUniformMatrix4fv("), 0);
    EXPECT_EQ(matrix_stacks.dirty_mask, 0u);

    // terrain_normals reads u_texture1 instead of u_texture0.
    tqglUseShader(shader_terrain_normals);
    fake_gl.calls.clear();
    tqglDrawArrays(GL_POINTS, 0, 0);
    // The mask was empty before this switch, so these uploads come from the switch itself. A GL
    // program keeps its own uniform values, and what unlit received doesn't reach this one.
    EXPECT_EQ(fake_gl_count("glUniformMatrix4fv("), 3);
    EXPECT_EQ(fake_gl_uniform_values(get_shader_program(shader_terrain_normals), "u_texture1").size(), 16u);
    // Locations were looked up once per program.
    fake_gl.calls.clear();
    tqglUseShader(shader_unlit);
    tqglDrawArrays(GL_POINTS, 0, 0);
    EXPECT_EQ(fake_gl_count("glGetUniformLocation("), 0);
}

} // namespace

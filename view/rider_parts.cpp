// The frame's plain rider drawer: every bike part's model on its body, the
// rider's body skinned at its rest pose on the torso and the head on top,
// with the skins' textures and the number plates. The full rider drawer
// (posed limbs, first-person forms) replaces it through frame_draw_rider.
#include "view/frame.h"

#include "core/gl.h"
#include "core/models.h"
#include "riders/bike_table.h"
#include "riders/physics.h"
#include "riders/rider.h"

namespace {

// Binds a skin on units 0 to 2, the defaults where it has no maps.
void bind_skin(const rider_skin& skin, int colour)
{
    tqglActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, skin.specular_map ? GLuint(skin.specular_map) : blank_texture);
    tqglActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, skin.normal_map ? GLuint(skin.normal_map) : flat_normal_texture);
    tqglActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, GLuint(colour));
    specular_map_bound = skin.specular_map != 0;
    texture_bind_count += 3;
}

// The model-view times a body's pose (ODE rotation rows of four).
void push_body(dBodyID body)
{
    const dReal* p = dBodyGetPosition(body);
    const dReal* r = dBodyGetRotation(body);
    float gl[16] = {float(r[0]), float(r[4]), float(r[8]), 0, float(r[1]), float(r[5]), float(r[9]), 0,
                    float(r[2]), float(r[6]), float(r[10]), 0, float(p[0]), float(p[1]), float(p[2]), 1};
    tqglPushMatrix();
    tqglMultMatrixf(gl);
}

void draw_on_body(const model* m, dBodyID body)
{
    if (!m || !body)
        return;
    const dReal* p = dBodyGetPosition(body);
    float at[3] = {float(p[0]), float(p[1]), float(p[2])};
    push_body(body);
    draw_model_opaque_at(m, at);
    tqglPopMatrix();
}

} // namespace

void draw_rider_parts(rider* r, int mode, const float camera[3])
{
    (void)camera;
    const bike_model* row = rider_get_bike_model(r);
    tqglUseShader(shader_norm_spec_lit);
    imm_color[0] = imm_color[1] = imm_color[2] = imm_color[3] = 1.0f;
    bind_skin(r->bike_skin, r->bike_skin.texture);
    draw_on_body(r->frame.mesh, r->bodies[body_frame]);
    draw_on_body(r->upper_fork.mesh, r->bodies[body_upper_fork]);
    draw_on_body(r->lower_fork.mesh, r->bodies[body_lower_fork]);
    draw_on_body(r->swingarm.mesh, r->bodies[body_swingarm]);
    bind_skin(r->wheels_skin, r->wheels_skin.texture);
    draw_on_body(r->front_wheel.mesh, r->bodies[body_front_wheel]);
    draw_on_body(r->rear_wheel.mesh, r->bodies[body_rear_wheel]);
    if (r->plate_texture) {
        rider_skin plain = {r->plate_texture, 0, 0};
        bind_skin(plain, r->plate_texture);
        draw_on_body(r->front_plate_model, r->bodies[body_upper_fork]);
        draw_on_body(r->side_plates_model, r->bodies[body_frame]);
    }
    // Mode 1 is the first person with the rider hidden; the others show him.
    dBodyID torso = r->bodies[body_torso];
    if (mode != 1 && torso && row) {
        static const float identity[9][9] = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1},
                                             {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1},
                                             {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1},
                                             {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1},
                                             {1, 0, 0, 0, 1, 0, 0, 0, 1}};
        const float* bones = &row->body_points.rest_bones[0][0];
        const dReal* p = dBodyGetPosition(torso);
        float at[3] = {float(p[0]), float(p[1]), float(p[2])};
        model* body = mode == 2 && r->body_fp_model ? r->body_fp_model : r->body_model;
        if (body) {
            bind_skin(r->body_skin, r->body_skin.texture);
            push_body(torso);
            draw_model_opaque(body, at, 9, bones, bones, &identity[0][0]);
            tqglPopMatrix();
        }
        if (r->plate_texture && r->rider_plate_model) {
            rider_skin plain = {r->plate_texture, 0, 0};
            bind_skin(plain, r->plate_texture);
            push_body(torso);
            draw_model_opaque(r->rider_plate_model, at, 9, bones, bones, &identity[0][0]);
            tqglPopMatrix();
        }
        if (mode == 0 && r->head_model) {
            bind_skin(r->head_skin, r->head_skin.texture);
            push_body(torso);
            const float* h = row->body_points.head;
            tqglTranslatef(h[0], h[1], h[2]);
            draw_model_opaque_at(r->head_model, at);
            tqglPopMatrix();
        }
    }
    specular_map_bound = 0;
}

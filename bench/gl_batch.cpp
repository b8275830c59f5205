// CPU cost of the immediate-mode batch per 10,000 vertices, by primitive, on
// the recording fake GL with recording and draw capture off (so the figure is
// the batch's own work plus a memcpy per upload, as a driver would do).
//   long:  one tqglBegin/tqglEnd of 10,000 vertices (the array wraps ~20 times)
//   short: 10,000 vertices as primitives of a few vertices each (HUD, text)
#include "core/fake_gl.h"
#include "core/gl.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kVertices = 10000;

void start_fake_gl()
{
    fake_gl_config config;
    config.record_calls = false;
    config.capture_draws = false;
    fake_gl_reset(config);
    gl_set_loader(fake_gl_proc_address);
    tqglInit();
    create_shaders();
    tqglUseShader(shader_unlit);
}

// The smallest whole primitive of each mode.
int short_length(GLenum mode)
{
    switch (mode) {
    case GL_POINTS: return 1;
    case GL_LINES: return 2;
    case GL_LINE_LOOP:
    case GL_LINE_STRIP:
    case GL_TRIANGLES:
    case GL_TRIANGLE_FAN:
    case GL_POLYGON: return 3;
    default: return 4;
    }
}

void emit_run(GLenum mode, int n, int first)
{
    tqglBegin(mode);
    for (int k = 0; k < n; ++k) {
        float x = float(first + k);
        imm_color[0] = x * 0.001f;
        tqglVertex3f(x, x * 0.5f, 0);
    }
    tqglEnd();
}

void BM_batch_long(benchmark::State& state)
{
    start_fake_gl();
    GLenum mode = GLenum(state.range(0));
    for (auto _ : state)
        emit_run(mode, kVertices, 0);
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_batch_short(benchmark::State& state)
{
    start_fake_gl();
    GLenum mode = GLenum(state.range(0));
    int n = short_length(mode);
    for (auto _ : state)
        for (int v = 0; v + n <= kVertices; v += n)
            emit_run(mode, n, v);
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void modes(benchmark::internal::Benchmark* b)
{
    b->ArgName("mode");
    for (GLenum m : {GL_POINTS, GL_LINES, GL_LINE_LOOP, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN,
                     GL_QUADS, GL_QUAD_STRIP, GL_POLYGON})
        b->Arg(int(m));
}

} // namespace

BENCHMARK(BM_batch_long)->Apply(modes);
BENCHMARK(BM_batch_short)->Apply(modes);

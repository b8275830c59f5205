// The immediate-mode batch against the recording fake GL: every mode at
// lengths around the 512-vertex array, after earlier primitives, must draw
// exactly the primitives fixed-function GL would (no gap, no repeat, no
// flipped face) from vertices that arrive intact; plus the draw-level edge
// cases and the fatal end of a draw with no program.
#include "gl_test_support.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace {

// Vertex k of a primitive carries its number in x, and texture coordinate
// and colour made from it, so every drawn vertex can be traced back.
void emit_numbered(int k)
{
    // The current coordinate and colour are set before the vertex call because that call copies
    // them. The different divisors show when attributes of two vertices get mixed: k = 20 gives y
    // 7, coordinate (5, 3), red 20/255 and green 2.
    imm_texcoord[0] = float(k) * 0.25f;
    imm_texcoord[1] = float(k % 17);
    imm_color[0] = float(k % 255) / 255.0f;
    imm_color[1] = float(k % 3);
    tqglVertex3f(float(k), float(k % 13), -float(k % 5));
}

// Reads k back from x and works the other components out again with the expressions emit_numbered
// used, so exact comparison holds. A whole vertex in the wrong place passes here and is caught by
// the comparison of primitives.
bool vertex_is_intact(const fake_gl_draw& d, int p)
{
    int k = int(d.attributes[0][size_t(p)][0]);
    const auto& pos = d.attributes[0][size_t(p)];
    const auto& tex = d.attributes[8][size_t(p)];
    const auto& col = d.attributes[3][size_t(p)];
    return pos[1] == float(k % 13) && pos[2] == -float(k % 5) && pos[3] == 1 && tex[0] == float(k) * 0.25f &&
           tex[1] == float(k % 17) && tex[3] == 1 && col[0] == float(k % 255) / 255.0f && col[1] == float(k % 3) &&
           col[3] == 1;
}

int vertex_number(const fake_gl_draw& d, int p)
{
    return int(d.attributes[0][size_t(p)][0]);
}

using triangle = std::array<int, 3>;
using segment = std::array<int, 2>;

// Rotated so the smallest number comes first: the same face with the same
// winding always compares equal, a flipped one never does.
triangle canonical(triangle t)
{
    // Turning keeps the winding: {5, 3, 4} becomes {3, 4, 5}, while the flipped {5, 4, 3} becomes
    // {3, 5, 4}.
    while (t[0] > t[1] || t[0] > t[2])
        t = {t[1], t[2], t[0]};
    return t;
}

segment canonical(segment s)
{
    if (s[0] > s[1])
        std::swap(s[0], s[1]);
    return s;
}

// What the whole primitive of n vertices should become.
struct assembly {
    // Lists rather than sets, so a primitive drawn twice makes the comparison fail. Points are
    // compared in drawing order, the other two after sorting.
    std::vector<triangle> triangles;
    std::vector<segment> segments;
    std::vector<int> points;
};

// Builds the expected result from the rules of the mode as if the array had no limit, so it shares
// no splitting logic with the batch. The loop bounds leave out vertices that don't complete a
// primitive.
assembly reference(GLenum mode, int n)
{
    assembly a;
    switch (mode) {
    case GL_POINTS:
        for (int i = 0; i < n; ++i)
            a.points.push_back(i);
        break;
    case GL_LINES:
        for (int i = 0; i + 1 < n; i += 2)
            a.segments.push_back({i, i + 1});
        break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        for (int i = 0; i + 1 < n; ++i)
            a.segments.push_back({i, i + 1});
        if (mode == GL_LINE_LOOP && n > 1) // two vertices: there and back, as GL draws it
            a.segments.push_back({n - 1, 0});
        break;
    case GL_TRIANGLES:
        for (int i = 0; i + 2 < n; i += 3)
            a.triangles.push_back({i, i + 1, i + 2});
        break;
    case GL_TRIANGLE_STRIP:
        // Odd triangles swap their first two vertices to face the same way as even ones: four
        // vertices give {0, 1, 2} and {2, 1, 3}.
        for (int i = 0; i + 2 < n; ++i)
            a.triangles.push_back(i & 1 ? triangle{i + 1, i, i + 2} : triangle{i, i + 1, i + 2});
        break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        for (int i = 2; i < n; ++i)
            a.triangles.push_back({0, i - 1, i});
        break;
    case GL_QUADS:
        // This fixes the diagonal too: the quad 0 to 3 is cut from 1 to 3. Cutting it from 0 to 2
        // would cover the same area and still fail the comparison.
        for (int v = 0; v + 3 < n; v += 4) {
            a.triangles.push_back({v, v + 1, v + 3});
            a.triangles.push_back({v + 3, v + 1, v + 2});
        }
        break;
    case GL_QUAD_STRIP:
        // Clearing the low bit drops an odd last vertex, as the strip grows by pairs: n = 5 counts
        // as 4, so k is 0 and 1 and gives {0, 1, 2} and {1, 3, 2}.
        for (int k = 0; k + 3 < (n & ~1) + 1 && n >= 4; ++k)
            a.triangles.push_back(k & 1 ? triangle{k, k + 2, k + 1} : triangle{k, k + 1, k + 2});
        break;
    default:
        break;
    }
    for (triangle& t : a.triangles)
        t = canonical(t);
    for (segment& s : a.segments)
        s = canonical(s);
    std::sort(a.triangles.begin(), a.triangles.end());
    std::sort(a.segments.begin(), a.segments.end());
    return a;
}

// What the recorded draws made, in vertex numbers.
assembly drawn(bool* intact)
{
    assembly a;
    *intact = true;
    // Joins the pieces of a split primitive into one list. With no draws the result is empty and
    // intact stays true, as a primitive too short to draw needs.
    for (const fake_gl_draw& d : fake_gl.draws) {
        for (size_t p = 0; p < d.elements.size(); ++p)
            *intact = *intact && vertex_is_intact(d, int(p));
        if (d.mode == GL_POINTS)
            for (size_t p = 0; p < d.elements.size(); ++p)
                a.points.push_back(vertex_number(d, int(p)));
        for (const auto& t : fake_gl_triangles(d))
            a.triangles.push_back(canonical(triangle{vertex_number(d, t[0]), vertex_number(d, t[1]), vertex_number(d, t[2])}));
        for (const auto& s : fake_gl_lines(d))
            a.segments.push_back(canonical(segment{vertex_number(d, s[0]), vertex_number(d, s[1])}));
    }
    std::sort(a.triangles.begin(), a.triangles.end());
    std::sort(a.segments.begin(), a.segments.end());
    return a;
}

class BatchTest : public fake_gl_test {
protected:
    void SetUp() override
    {
        fake_gl_test::SetUp();
        tqglUseShader(shader_unlit);
        // emit_numbered writes two components each of colour and coordinate; vertex_is_intact
        // expects alpha and the fourth coordinate to be 1.
        imm_color[2] = imm_color[3] = 1;
        imm_texcoord[2] = 0;
        imm_texcoord[3] = 1;
    }
    void primitive(GLenum mode, int n)
    {
        tqglBegin(mode);
        imm_in_primitive = 1;
        for (int k = 0; k < n; ++k)
            emit_numbered(k);
        imm_in_primitive = 0;
        tqglEnd();
    }
    // Vertex counts of the recorded draws (the range of an indexed draw).
    std::vector<int> draw_sizes()
    {
        std::vector<int> sizes;
        for (const fake_gl_draw& d : fake_gl.draws) {
            // An indexed draw repeats vertices: one quad has 6 elements but 4 vertices. The span
            // from lowest to highest index gives the vertex count, since a run lies in
            // neighbouring slots.
            if (d.call == "glDrawRangeElements") {
                auto [lo, hi] = std::minmax_element(d.elements.begin(), d.elements.end());
                sizes.push_back(int(*hi - *lo + 1));
            } else {
                sizes.push_back(int(d.elements.size()));
            }
        }
        return sizes;
    }
};

const GLenum kModes[] = {GL_POINTS,         GL_LINES,        GL_LINE_LOOP, GL_LINE_STRIP, GL_TRIANGLES,
                         GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS,     GL_QUAD_STRIP, GL_POLYGON};
// Grouped around the places a split can go wrong: the shortest primitives, the 512 slots, 510 as
// the largest multiple of three that fits, and 1022, where a strip carrying two vertices over
// exactly fills its second piece (512 + 510).
const int kLengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 100, 510, 511, 512, 513, 514, 515, 600, 1021, 1022, 1023, 1024, 1025, 1026, 1536, 1537, 2001};
// Vertices already in the array when the primitive begins.
const int kEarlier[] = {0, 1, 300, 509, 511};

// Crosses 5 starting fills, 10 modes and 26 lengths, 1300 cases in all. The fill decides where a
// primitive must move or split: after 511 vertices a single slot is free.
TEST_F(BatchTest, EveryModeAndLengthDrawsWhatFixedFunctionGlWould)
{
    for (int earlier : kEarlier) {
        for (GLenum mode : kModes) {
            for (int n : kLengths) {
                start();
                tqglUseShader(shader_unlit);
                if (earlier) {
                    primitive(GL_POINTS, earlier);
                    // start + count is the next free slot. If it were off, the case would test
                    // another fill than its message names.
                    ASSERT_EQ(imm_batch.start + imm_batch.count, earlier);
                }
                // The earlier points are numbered from 0 as well and would be mixed into the
                // result.
                fake_gl.draws.clear();
                primitive(mode, n);
                bool intact = false;
                assembly got = drawn(&intact);
                assembly want = reference(mode, n);
                std::string what = "mode " + std::to_string(mode) + ", " + std::to_string(n) + " vertices after " +
                                   std::to_string(earlier);
                EXPECT_TRUE(intact) << what;
                EXPECT_EQ(got.triangles, want.triangles) << what;
                EXPECT_EQ(got.segments, want.segments) << what;
                EXPECT_EQ(got.points, want.points) << what;
                ASSERT_TRUE(fake_gl.errors.empty()) << what << ": " << fake_gl.errors.front();
                // Stops at the first bad case, so its message isn't buried under those of later
                // ones.
                if (testing::Test::HasFailure())
                    return;
            }
        }
    }
}

// The first draw holds vertices 0 to 511, the second 510 and 511 again plus the 88 left. That
// makes 510 + 88 = 598 triangles, as in an unbroken strip. Restarting at an even vertex keeps the
// alternation of the winding in step.
TEST_F(BatchTest, TriangleStripOf600IsDrawnAs512And90)
{
    primitive(GL_TRIANGLE_STRIP, 600);
    EXPECT_EQ(draw_sizes(), (std::vector<int>{512, 90}));
    size_t triangles = 0;
    for (const fake_gl_draw& d : fake_gl.draws)
        triangles += fake_gl_triangles(d).size();
    EXPECT_EQ(triangles, 598u);
    // The second piece starts with the two vertices the first ended on.
    EXPECT_EQ(vertex_number(fake_gl.draws[1], 0), 510);
    EXPECT_EQ(vertex_number(fake_gl.draws[1], 1), 511);
}

// 512 isn't a multiple of three, so the two vertices of the unfinished triangle go over to the
// next piece: 170 triangles, then 163.
TEST_F(BatchTest, NineHundredNinetyNineTrianglesAreDrawnAs510And489)
{
    primitive(GL_TRIANGLES, 999);
    EXPECT_EQ(draw_sizes(), (std::vector<int>{510, 489}));
    EXPECT_EQ(fake_gl_triangles(fake_gl.draws[0]).size() + fake_gl_triangles(fake_gl.draws[1]).size(), 333u);
}

TEST_F(BatchTest, LineLoopOf600IsTwoStripsEndingAtTheFirstVertex)
{
    primitive(GL_LINE_LOOP, 600);
    ASSERT_EQ(draw_sizes(), (std::vector<int>{512, 90}));
    // Drawn as a loop, the first piece would close itself with a false segment from 511 to 0. The
    // second strip makes the real closure: vertex 511 again, 512 to 599, then 0, which is 1 + 88 +
    // 1 = 90.
    EXPECT_EQ(fake_gl.draws[0].mode, GLenum(GL_LINE_STRIP));
    EXPECT_EQ(fake_gl.draws[1].mode, GLenum(GL_LINE_STRIP));
    EXPECT_EQ(vertex_number(fake_gl.draws[1], 0), 511);
    EXPECT_EQ(vertex_number(fake_gl.draws[1], 89), 0);
    // A loop that fits stays a loop.
    fake_gl.draws.clear();
    primitive(GL_LINE_LOOP, 10);
    ASSERT_EQ(fake_gl.draws.size(), 1u);
    EXPECT_EQ(fake_gl.draws[0].mode, GLenum(GL_LINE_LOOP));
}

// Opens the primitive by hand to look at the batch between two vertices. Slots 300 to 511 take 212
// vertices and the next one forces the move. As 300 vertices fit into the array, the result is one
// draw instead of two pieces.
TEST_F(BatchTest, SecondPrimitiveThatFindsNoRoomMovesToTheFrontAndDrawsWhole)
{
    primitive(GL_TRIANGLE_STRIP, 300);
    fake_gl.calls.clear();
    tqglBegin(GL_TRIANGLE_STRIP);
    for (int k = 0; k < 212; ++k)
        emit_numbered(k);
    EXPECT_EQ(imm_batch.start, 300);
    EXPECT_EQ(fake_gl_count("glBufferData("), 0);
    emit_numbered(212); // the 213th vertex finds the array full
    EXPECT_EQ(imm_batch.start, 0);
    // The 212 vertices already emitted moved along, so the count goes on instead of starting over.
    EXPECT_EQ(imm_batch.count, 213);
    EXPECT_EQ(fake_gl_count("glBufferData("), 2); // both buffers orphaned
    for (int k = 213; k < 300; ++k)
        emit_numbered(k);
    fake_gl.draws.clear();
    tqglEnd();
    ASSERT_EQ(fake_gl.draws.size(), 1u);
    EXPECT_EQ(fake_gl.draws[0].elements.size(), 300u);
    EXPECT_EQ(fake_gl.draws[0].elements.front(), 0u);
}

TEST_F(BatchTest, ShortPrimitivesDropWhatIsIncomplete)
{
    const struct {
        GLenum mode;
        int n;
        size_t triangles;
    } cases[] = {
        {GL_QUADS, 6, 2},      {GL_QUADS, 3, 0},      {GL_QUAD_STRIP, 3, 0}, {GL_QUAD_STRIP, 5, 2},
        {GL_QUAD_STRIP, 4, 2}, {GL_POLYGON, 2, 0},    {GL_POLYGON, 3, 1},    {GL_POLYGON, 0, 0},
    };
    for (const auto& c : cases) {
        fake_gl.draws.clear();
        primitive(c.mode, c.n);
        size_t triangles = 0;
        for (const fake_gl_draw& d : fake_gl.draws)
            triangles += fake_gl_triangles(d).size();
        EXPECT_EQ(triangles, c.triangles) << "mode " << c.mode << ", " << c.n << " vertices";
        // With nothing complete there must be no draw call at all, not an empty one.
        EXPECT_EQ(fake_gl.draws.size(), c.triangles ? 1u : 0u) << "mode " << c.mode << ", " << c.n << " vertices";
    }
    // A dropped tail leaves its slots to the next primitive.
    primitive(GL_POINTS, 1);
    primitive(GL_QUADS, 7);
    // One quad is kept and three vertices are dropped, so the count is 4, not 7.
    EXPECT_EQ(imm_batch.count, 4);
}

TEST_F(BatchTest, EmittersFillPositionAndCopyTheCurrentColourAndCoordinate)
{
    imm_texcoord[0] = 0;
    tqglBegin(GL_TRIANGLES);
    // The current values change between vertices to show that a vertex keeps what was current when
    // it was emitted: the first one's 0.5 survives the later 0.25.
    imm_color[0] = 0.5f;
    tqglVertex2f(3, 4);
    imm_color[0] = 0.25f;
    imm_texcoord[0] = 7;
    tqglVertex2f_back(5, 6);
    tqglVertex3f(1, 2, 3);
    const imm_vertex* v = &imm_batch.vertices[imm_batch.start];
    EXPECT_EQ(v[0].position[2], 0);
    EXPECT_EQ(v[0].position[3], 1);
    EXPECT_EQ(v[0].color[0], 0.5f);
    EXPECT_EQ(v[1].position[2], -1);
    EXPECT_EQ(v[1].color[0], 0.25f);
    EXPECT_EQ(v[1].texcoord[0], 7);
    EXPECT_EQ(v[0].texcoord[0], 0);
    EXPECT_EQ(v[2].position[2], 3);
    tqglEnd();
    ASSERT_EQ(fake_gl.draws.size(), 1u);
    EXPECT_EQ(fake_gl.draws[0].attributes[3][0][0], 0.5f);
    EXPECT_EQ(fake_gl.draws[0].attributes[3][1][0], 0.25f);
}

// Ten runs of 40 take 400 of the 512 slots, so the array doesn't wrap. The last run would need 600
// and does, which replaces both buffers.
TEST_F(BatchTest, BuffersAreOrphanedOnlyWhenTheArrayWraps)
{
    for (int i = 0; i < 10; ++i)
        primitive(GL_QUADS, 40);
    EXPECT_EQ(fake_gl_count("glBufferData("), 0);
    EXPECT_EQ(fake_gl_count("glBufferSubData("), 20); // vertices and indices of each quad run
    // Each draw sends its own slots only.
    for (const std::string& c : fake_gl.calls) {
        if (c.rfind("glBufferSubData(0x8892", 0) == 0) {
            EXPECT_NE(c.find(", 1920)"), std::string::npos) << c; // 40 vertices of 48 bytes
        }
    }
    primitive(GL_QUADS, 200);
    EXPECT_EQ(fake_gl_count("glBufferData("), 2);
}

// An attribute is four floats of 4 bytes, hence offsets 16 apart and a stride of 3 * 16 = 48. The
// vertex buffer holds 512 * 48 = 24576 bytes.
TEST_F(BatchTest, LayoutIsPositionTexcoordColourWithA48ByteStride)
{
    start();
    const fake_gl_vertex_array& vao = fake_gl.vertex_arrays[imm_batch.vertex_array];
    const struct {
        int location;
        size_t offset;
    } expected[] = {{0, 0}, {8, 16}, {3, 32}};
    for (const auto& e : expected) {
        const fake_gl_attribute& a = vao.attributes[e.location];
        EXPECT_TRUE(a.enabled) << e.location;
        EXPECT_EQ(a.size, 4) << e.location;
        EXPECT_EQ(a.stride, 48) << e.location;
        EXPECT_EQ(a.offset, e.offset) << e.location;
        EXPECT_EQ(a.buffer, imm_batch.vertex_buffer) << e.location;
    }
    EXPECT_EQ(vao.element_buffer, imm_batch.index_buffer);
    EXPECT_EQ(fake_gl.buffers[imm_batch.vertex_buffer].size(), 24576u);
    EXPECT_EQ(fake_gl.buffers[imm_batch.index_buffer].size(), 3072u);
}

// The test's hook records the fatal end and returns, so execution goes on after it. The draw must
// be left out even then, which the count of glDraw calls checks.
TEST_F(BatchTest, DrawWithNoProgramEndsThroughTheFatalHook)
{
    log_capture log;
    tqglUseShader(shader_none);
    fake_gl.calls.clear();
    testing::internal::CaptureStderr();
    primitive(GL_TRIANGLES, 3);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fatal_record::calls, 1);
    EXPECT_EQ(fatal_record::status, 1);
    EXPECT_EQ(fatal_record::text, "Error: Fixed shader used\n");
    EXPECT_EQ(err, "Error: Fixed shader used\n");
    EXPECT_EQ(log.count("] Error: Fixed shader used\n"), 1);
    EXPECT_EQ(fake_gl_count("glDraw"), 0);

    // The direct draw calls make the same check, and three more fatal ends bring the total to 4.
    // Capturing again keeps their messages out of the test output.
    testing::internal::CaptureStderr();
    tqglDrawArrays(GL_TRIANGLES, 0, 3);
    tqglDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    tqglDrawRangeElements(GL_TRIANGLES, 0, 2, 3, GL_UNSIGNED_SHORT, nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fatal_record::calls, 4);
    EXPECT_EQ(fake_gl_count("glDraw"), 0);
}

TEST_F(BatchTest, DrawWithNoProgramExitsWithStatusOneByDefault)
{
    // Without the hook the fatal end exits the process, so the draw runs as a death test in a
    // child process.
    set_core_hooks(nullptr);
    tqglUseShader(shader_none);
    EXPECT_EXIT(tqglDrawArrays(GL_TRIANGLES, 0, 3), testing::ExitedWithCode(1), "Error: Fixed shader used");
}

} // namespace

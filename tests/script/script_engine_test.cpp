// The script engine layer: evaluation, dotted-name calls with their lookup
// failures, results, errors that scripts throw (from getters and Proxy traps
// too), registration and the array accessors.
#include "script/script_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Drives the script engine from C++: make a context, evaluate source, call functions by dotted
// name, then read the result and the kept error text. The two entry points report differently:
// script_eval gives 1 for success and 0 for an error, while script_call_function gives the
// script's own number, 0 for a failed lookup and 1 for a throw. Registered natives hand what they
// read back through file-level arrays. Each test makes and frees its own context.
struct call_case {
    const char* label;
    const char* source;   // evaluated first (must succeed)
    const char* name;     // called
    const char* arg;      // one text argument, or null for none
    int result;
    const char* error;    // the error text after the call, exactly
};

class ScriptCall : public ::testing::TestWithParam<call_case> {};

// Runs one row of the table: source sets up the globals, then name is called. A throw gives 1,
// which ThisIsUndefined also returns normally, so the result alone can't show an error and the
// text has to be compared too.
TEST_P(ScriptCall, GivesTheResultAndTheErrorText)
{
    const call_case& c = GetParam();
    script_context* context = script_context_new();
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(script_eval(context, c.source), 1) << script_error_text(context);
    int top = duk_get_top(context->engine);
    // The argument texts end at the first null, so a row with a null arg passes none, as
    // NoArguments shows with 0 + 10.
    EXPECT_EQ(script_call_function(context, c.name, c.arg, (const char*)nullptr), c.result);
    EXPECT_STREQ(script_error_text(context), c.error);
    // Whatever happened, the value stack is as it was and the context works.
    EXPECT_EQ(duk_get_top(context->engine), top);
    EXPECT_EQ(script_eval(context, "1 + 1"), 1);
    EXPECT_STREQ(script_error_text(context), "");
    script_context_free(context);
}

// A failed lookup names the path left after the missing part: in a.b.c.d with a empty, b is
// undefined, so c.d can't be found. If only the last name is missing or not callable, it is
// reported as not a function. Numbers are truncated toward zero; text, objects, undefined, NaN and
// the out-of-range 1e30 give 0. ProxyGivesFunction returns the length of the key its trap
// received, and frame_handler_ has 14 characters. Labels become test names, so they must be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Calls, ScriptCall,
    ::testing::Values(
        call_case{"NoTq", "", "tq.frame_handler_", "0", 0, "can't find frame_handler_"},
        call_case{"NoProperty", "var tq = {};", "tq.frame_handler_", "0", 0, "frame_handler_ is not a function"},
        call_case{"DeepMissing", "var a = {};", "a.b.c.d", nullptr, 0, "can't find c.d"},
        call_case{"NotCallable", "var a = {b: 3};", "a.b", nullptr, 0, "b is not a function"},
        call_case{"TopLevel", "function f() { return 7; }", "f", nullptr, 7, ""},
        call_case{"Truncates", "var a = {f: function () { return 2.9; }};", "a.f", nullptr, 2, ""},
        call_case{"TruncatesNegative", "var a = {f: function () { return -2.9; }};", "a.f", nullptr, -2, ""},
        call_case{"TextResult", "var a = {f: function () { return '5'; }};", "a.f", nullptr, 0, ""},
        call_case{"ObjectResult", "var a = {f: function () { return {}; }};", "a.f", nullptr, 0, ""},
        call_case{"Undefined", "var a = {f: function () {}};", "a.f", nullptr, 0, ""},
        call_case{"NaN", "var a = {f: function () { return NaN; }};", "a.f", nullptr, 0, ""},
        call_case{"Huge", "var a = {f: function () { return 1e30; }};", "a.f", nullptr, 0, ""},
        call_case{"TextArgument", "var a = {f: function (t) { return t * 2; }};", "a.f", "21", 42, ""},
        call_case{"NoArguments", "var a = {f: function () { return arguments.length + 10; }};", "a.f", nullptr,
                  10, ""},
        call_case{"ThisIsUndefined", "var a = {f: function () { 'use strict'; return this === undefined ? 1 : 2; }};",
                  "a.f", nullptr, 1, ""},
        call_case{"Throws", "var a = {f: function () { throw new Error('boom'); }};", "a.f", nullptr, 1,
                  "Error: boom"},
        call_case{"ThrowsText", "var a = {f: function () { throw 'plain'; }};", "a.f", nullptr, 1, "plain"},
        call_case{"ThrowsObjectWithBadToString",
                  "var a = {f: function () { throw {toString: function () { throw 1; }}; }};", "a.f", nullptr, 1,
                  "1"},
        call_case{"ThrowingGetter",
                  "var tq = {}; Object.defineProperty(tq, 'frame_handler_', {get: function () { throw new "
                  "Error('getter'); }});",
                  "tq.frame_handler_", "0", 1, "Error: getter"},
        call_case{"ProxyTq", "var tq = new Proxy({}, {get: function () { throw new TypeError('trap'); }});",
                  "tq.frame_handler_", "0", 1, "TypeError: trap"},
        call_case{"ProxyGivesFunction",
                  "var tq = new Proxy({}, {get: function (t, k) { return function () { return k.length; }; }});",
                  "tq.frame_handler_", "0", 14, ""},
        call_case{"ProxyGlobalSegment",
                  "var p = new Proxy({}, {get: function () { throw new RangeError('x'); }});", "p.a.b", nullptr, 1,
                  "RangeError: x"},
        call_case{"RecursionTooDeep", "function r() { return r() + 1; }", "r", nullptr, 1,
                  "RangeError: callstack limit"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ScriptEngine, EvaluationErrorsAreKeptAndClearedBySuccess)
{
    script_context* context = script_context_new();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(script_eval(context, "var x = ;"), 0);
    EXPECT_NE(std::string(script_error_text(context)).find("SyntaxError"), std::string::npos);
    EXPECT_EQ(script_eval(context, "throw new Error('top')"), 0);
    EXPECT_STREQ(script_error_text(context), "Error: top");
    EXPECT_EQ(script_eval(context, "var x = 1;"), 1);
    EXPECT_STREQ(script_error_text(context), "");
    EXPECT_EQ(duk_get_top(context->engine), 0);
    script_context_free(context);
}

TEST(ScriptEngine, LongErrorTextsAreCutAt1023Characters)
{
    script_context* context = script_context_new();
    ASSERT_NE(context, nullptr);
    // Joining 3000 empty elements gives 2999 z's. Thrown as plain text they get no "Error: "
    // prefix, so the part kept is z's alone.
    EXPECT_EQ(script_eval(context, "throw new Array(3000).join('z')"), 0);
    EXPECT_EQ(std::string(script_error_text(context)), std::string(1023, 'z'));
    script_context_free(context);
}

TEST(ScriptEngine, ASegmentLongerThan1023CharactersIsNotFound)
{
    script_context* context = script_context_new();
    ASSERT_NE(context, nullptr);
    // One character over the limit. An ordinary missing last name is reported as not a function,
    // but one this long takes the "can't find" path instead.
    std::string name = "a." + std::string(1024, 'b');
    EXPECT_EQ(script_eval(context, "var a = {};"), 1);
    EXPECT_EQ(script_call_function(context, name.c_str(), (const char*)nullptr), 0);
    EXPECT_EQ(std::string(script_error_text(context)).substr(0, 12), "can't find b");
    // The message holds at most 800 characters of the name.
    EXPECT_EQ(strlen(script_error_text(context)), strlen("can't find ") + 800);
    script_context_free(context);
}

duk_ret_t twice(duk_context* ctx)
{
    // A missing or non-number argument counts as 0. Returning 1 tells Duktape that the value on
    // top of the stack is the result.
    duk_push_number(ctx, duk_get_number_default(ctx, 0, 0) * 2);
    return 1;
}

duk_ret_t count_args(duk_context* ctx)
{
    // Duktape pads or cuts the arguments to the registered count before this runs, so the top is
    // that count and not what the script passed: count() sees 3.
    duk_push_number(ctx, duk_get_top(ctx));
    return 1;
}

TEST(ScriptEngine, RegisteredFunctionsTakeTheirFixedArgumentCounts)
{
    // Entry i of the three tables describes one function, and a null entry closes the list.
    static const char* const names[] = {"twice", "count", nullptr};
    static const duk_c_function functions[] = {twice, count_args, nullptr};
    static const int counts[] = {1, 3, 0};
    script_context* context = script_context_new();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(script_register_functions(context, "obj", names, functions, counts), 1);
    // This second registration puts the same functions among the globals, where the script below
    // calls count() and twice(5) without obj.
    EXPECT_EQ(script_register_functions(context, "", names, functions, counts), 1);
    EXPECT_EQ(duk_get_top(context->engine), 0);
    EXPECT_EQ(script_eval(context, "var r = [obj.twice(4), count(), count(1, 2, 3, 4, 5), twice(5)];"), 1);
    EXPECT_EQ(script_eval(context, "var f = function () { return r[0] * 1000 + r[1] * 100 + r[2] * 10 + r[3]; };"),
              1);
    // 8, padded to 3, cut to 3, 10.
    EXPECT_EQ(script_call_function(context, "f", (const char*)nullptr), 8000 + 300 + 30 + 10);
    script_context_free(context);
}

// The accessors from inside a native, on whatever value the script passed.
int gathered_count = 0;
float gathered[4];
int gathered_ints[4];
// The texts live on the value stack only until the native returns.
std::string gathered_texts[4];

// Reads argument 0 as floats, ints and texts in turn, then writes to arguments 1 and 2. A script
// error inside an accessor leaves this function without returning to it, so its locals are plain
// arrays that need no destructor.
duk_ret_t gather(duk_context* ctx)
{
    script_get_float_array(ctx, 0, gathered, 4);
    script_get_int_array(ctx, 0, gathered_ints, 4);
    const char* texts[4];
    script_get_string_array(ctx, 0, texts, 4);
    // Assigning to a std::string needs a non-null pointer, so the accessor must set all four
    // entries whatever the script passed.
    for (int i = 0; i < 4; ++i)
        gathered_texts[i] = texts[i];
    ++gathered_count;
    static const float out[3] = {1.5f, 2.5f, 3.5f};
    script_put_float_array(ctx, 1, out, 3);
    static const char* const words[2] = {"a", nullptr};
    script_put_string_array(ctx, 2, words, 2);
    return 0;
}

TEST(ScriptEngine, AccessorsReadArraysAndLeaveNonObjectsAlone)
{
    static const char* const names[] = {"gather", nullptr};
    static const duk_c_function functions[] = {gather, nullptr};
    static const int counts[] = {3, 0};
    script_context* context = script_context_new();
    ASSERT_NE(context, nullptr);
    script_register_functions(context, "", names, functions, counts);
    EXPECT_EQ(script_eval(context, "var o = [], s = []; gather([1, 'x', 2.75, -3.5], o, s);"), 1);
    EXPECT_EQ(gathered[0], 1.0f);
    // Text isn't converted to a number: 'x' reads as NaN among the floats and as 0 among the ints.
    EXPECT_TRUE(std::isnan(gathered[1]));
    EXPECT_EQ(gathered[2], 2.75f);
    EXPECT_EQ(gathered_ints[3], -3);
    EXPECT_EQ(gathered_ints[1], 0);
    EXPECT_EQ(gathered_texts[1], "x");
    EXPECT_EQ(gathered_texts[0], "");
    EXPECT_EQ(script_eval(context, "var f = function () { return o[2] * 10 + (s[1] === null ? 1 : 0); };"), 1);
    // o[2] is 3.5, which gives 35, plus 1 for the null word that arrived as null.
    EXPECT_EQ(script_call_function(context, "f", (const char*)nullptr), 36);
    // Not objects: nothing is read or written, nothing throws.
    EXPECT_EQ(script_eval(context, "gather(undefined, 5, null); gather(null); gather('abc', 'def');"), 1)
        << script_error_text(context);
    // The C arrays are filled even for a non-object: slot 0 held 1 after the first gather and now
    // holds NaN and 0.
    EXPECT_TRUE(std::isnan(gathered[0]));
    EXPECT_EQ(gathered_ints[0], 0);
    EXPECT_EQ(gathered_texts[0], "");
    // A throwing element getter is the script's own error, caught by the
    // call around the native.
    EXPECT_EQ(script_eval(context, "var p = new Proxy([], {get: function () { throw new Error('elem'); }});"
                                   "gather(p, [], []);"),
              0);
    EXPECT_STREQ(script_error_text(context), "Error: elem");
    script_collect_garbage(context);
    script_context_free(context);
}

} // namespace

namespace {

TEST(ScriptEngine, AScriptThatEatsMemoryGetsAnErrorAndTheContextGoesOn)
{
    script_context* context = script_context_new();
    ASSERT_NE(context, nullptr);
    // Each pass doubles s, from 2 characters to 4 to 8, and hoard keeps every copy reachable, so
    // the collector can't make room and an allocation must fail.
    EXPECT_EQ(script_eval(context, "var hoard = [], s = 'xy'; for (;;) { hoard.push(s); s = s + s; }"), 0);
    EXPECT_STREQ(script_error_text(context), "Error: alloc failed");
    EXPECT_LE(context->heap_bytes, kMaxScriptHeapBytes);
    // Both are globals that outlive the failed eval, so the strings can't be collected until these
    // references are dropped.
    EXPECT_EQ(script_eval(context, "hoard = null; s = null;"), 1);
    script_collect_garbage(context);
    EXPECT_LT(context->heap_bytes, size_t(16) << 20);
    EXPECT_EQ(script_eval(context, "var fine = [1, 2, 3].length;"), 1);
    script_context_free(context);
}

} // namespace

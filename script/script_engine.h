// The script engine layer: the one road from game code into the embedded
// ECMAScript engine (Duktape). A `script_context` owns one engine heap and
// the text of the last failure; every engine error, whether a syntax error,
// a throw, a throwing getter or a Proxy trap, is caught inside a protected
// call and turned into that text and a status result, so no engine error
// ever reaches game code or ends the process.
//
// Main thread only; a context is never shared between threads.
#pragma once

#include <duktape.h>

#include <cstddef>

constexpr int kScriptErrorRoom = 1024; // the error text holds 1023 characters

// Bytes one engine heap may hold. A script that asks for more gets the
// engine's own out-of-memory error (a script error like any other), not
// the machine's memory.
constexpr size_t kMaxScriptHeapBytes = size_t(256) << 20;

struct script_context {
    duk_context* engine;
    char error_text[kScriptErrorRoom]; // "" after a successful evaluation or call
    size_t heap_bytes;                 // held by the engine heap now
};

// A new context with an empty error text; null when the record or the
// engine heap cannot be made. The heap's allocations are counted against
// kMaxScriptHeapBytes.
script_context* script_context_new();
// Destroys the heap and frees the record; null does nothing.
void script_context_free(script_context* context);

// Runs source as eval code. 1 on success (error text ""), 0 on failure with
// the error's string form, cut at 1023 characters, in the error text.
int script_eval(script_context* context, const char* source);

// Puts the functions on a new global object of that name, or on the global
// object itself for an empty name. names ends with a null entry; functions
// and arg_counts run parallel to it. Returns 1 (0 when the engine ran out
// of memory, with the reason in the error text).
int script_register_functions(script_context* context, const char* object_name, const char* const names[],
                              const duk_c_function functions[], const int arg_counts[]);

// Looks the dotted name up from the global object and calls it with the
// texts of args (ended by a null pointer; args itself may be null for none).
// The lookup runs inside the protected call. Returns the function's result
// as a number truncated toward zero (0 for a non-number, not finite or out
// of the int range) with the error text ""; 0 with "can't find ..." or
// "... is not a function" when the lookup fails; 1 with the error's text
// when the call throws.
int script_call_function_args(script_context* context, const char* name, const char* const* args);
// The same with the texts as arguments, ended by a null pointer.
int script_call_function(script_context* context, const char* name, ...);

const char* script_error_text(const script_context* context);
// Formats into the error text; every caller bounds its texts by "%.800s".
void script_set_error(script_context* context, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Array accessors between the script array at stack index `index` and a
// native array of n elements (n <= 0 does nothing). Getters of a value that
// is not an object leave NaN, 0 or "" in every element; putters on a value
// that is not an object store nothing. They read and write script values, so
// a getter or Proxy trap of the array may throw: call them only from native
// functions, which run inside the engine's protected calls. Missing or
// non-number elements read as NaN (doubles and floats) or 0 (ints); strings
// stay on the value stack, so the pointers live until the native returns.
void script_get_double_array(duk_context* ctx, duk_idx_t index, double* out, int n);
void script_get_float_array(duk_context* ctx, duk_idx_t index, float* out, int n);
void script_get_int_array(duk_context* ctx, duk_idx_t index, int* out, int n);
void script_get_string_array(duk_context* ctx, duk_idx_t index, const char** out, int n);
void script_put_double_array(duk_context* ctx, duk_idx_t index, const double* values, int n);
void script_put_float_array(duk_context* ctx, duk_idx_t index, const float* values, int n);
void script_put_int_array(duk_context* ctx, duk_idx_t index, const int* values, int n);
void script_put_string_array(duk_context* ctx, duk_idx_t index, const char* const* values, int n);

// Two full collections in a row.
void script_collect_garbage(script_context* context);

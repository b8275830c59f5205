// The engine layer over Duktape: contexts, protected evaluation and calls,
// native registration, the array accessors and collection.
#include "script/script_engine.h"

#include "core/alloc.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kMaxSegment = 1023;

// The error value on the stack top into the error text, then popped. The
// string form is taken without throwing, whatever the value is.
void take_error(script_context* context)
{
    duk_size_t length = 0;
    const char* text = duk_safe_to_lstring(context->engine, -1, &length);
    if (!text)
        text = "", length = 0;
    if (length > size_t(kScriptErrorRoom - 1))
        length = kScriptErrorRoom - 1;
    memcpy(context->error_text, text, length);
    context->error_text[length] = 0;
    duk_pop(context->engine);
}

struct registration {
    const char* object_name;
    const char* const* names;
    const duk_c_function* functions;
    const int* arg_counts;
};

duk_ret_t register_inside(duk_context* ctx, void* udata)
{
    const auto* r = static_cast<const registration*>(udata);
    if (r->object_name && r->object_name[0]) {
        duk_push_object(ctx);
        duk_dup_top(ctx);
        duk_put_global_string(ctx, r->object_name);
    } else {
        duk_push_global_object(ctx);
    }
    for (int i = 0; r->names[i]; ++i) {
        duk_push_c_function(ctx, r->functions[i], r->arg_counts[i]);
        duk_put_prop_string(ctx, -2, r->names[i]);
    }
    return 0;
}

enum class lookup { called, missing, not_function };

struct call_request {
    const char* name;
    const char* const* args;
    lookup outcome;
    const char* failed_at; // where the name could not be followed
    int result;
};

// The result of a call as an int: toward zero; anything that is not a
// finite number in the int range gives 0.
int to_result(double v)
{
    if (!std::isfinite(v))
        return 0;
    v = std::trunc(v);
    if (v < double(INT_MIN) || v > double(INT_MAX))
        return 0;
    return int(v);
}

// Inside the protected call: the dotted walk (a getter or a Proxy trap may
// throw on any segment), then the call itself.
duk_ret_t call_inside(duk_context* ctx, void* udata)
{
    auto* q = static_cast<call_request*>(udata);
    duk_push_global_object(ctx);
    const char* segment = q->name;
    for (;;) {
        const char* end = strchr(segment, '.');
        size_t length = end ? size_t(end - segment) : strlen(segment);
        if (length > kMaxSegment || !duk_is_object(ctx, -1)) {
            q->outcome = lookup::missing;
            q->failed_at = segment;
            return 0;
        }
        duk_push_lstring(ctx, segment, length);
        duk_get_prop(ctx, -2);
        duk_swap_top(ctx, -2);
        duk_pop(ctx);
        if (!end) {
            q->failed_at = segment;
            break;
        }
        segment = end + 1;
    }
    if (!duk_is_function(ctx, -1)) {
        q->outcome = lookup::not_function;
        return 0;
    }
    int n = 0;
    for (; q->args && q->args[n]; ++n)
        duk_push_string(ctx, q->args[n]);
    duk_call(ctx, n);
    q->result = to_result(duk_get_number_default(ctx, -1, 0.0));
    q->outcome = lookup::called;
    return 0;
}

duk_idx_t absolute(duk_context* ctx, duk_idx_t index)
{
    return duk_normalize_index(ctx, index);
}

// The engine's allocator: the block's size kept in front of it (16 bytes,
// so the engine's alignment holds), counted against the heap's budget.
// Plain malloc: the engine makes many small blocks and keeps its own books,
// so they stay out of the checked allocator's records.
constexpr size_t kBlockHeader = 16;

void* heap_alloc(void* udata, duk_size_t size)
{
    auto* held = static_cast<size_t*>(udata);
    if (size > kMaxScriptHeapBytes - *held)
        return nullptr;
    auto* block = static_cast<unsigned char*>(malloc(size + kBlockHeader));
    if (!block)
        return nullptr;
    memcpy(block, &size, sizeof size);
    *held += size;
    return block + kBlockHeader;
}

void heap_free(void* udata, void* ptr)
{
    if (!ptr)
        return;
    auto* block = static_cast<unsigned char*>(ptr) - kBlockHeader;
    size_t size;
    memcpy(&size, block, sizeof size);
    *static_cast<size_t*>(udata) -= size;
    free(block);
}

void* heap_realloc(void* udata, void* ptr, duk_size_t size)
{
    if (!ptr)
        return heap_alloc(udata, size);
    if (size == 0) {
        heap_free(udata, ptr);
        return nullptr;
    }
    auto* held = static_cast<size_t*>(udata);
    auto* block = static_cast<unsigned char*>(ptr) - kBlockHeader;
    size_t old;
    memcpy(&old, block, sizeof old);
    if (size > old && size - old > kMaxScriptHeapBytes - *held)
        return nullptr;
    auto* grown = static_cast<unsigned char*>(realloc(block, size + kBlockHeader));
    if (!grown)
        return nullptr;
    memcpy(grown, &size, sizeof size);
    *held = *held - old + size;
    return grown + kBlockHeader;
}

} // namespace

script_context* script_context_new()
{
    auto* context = static_cast<script_context*>(checked_malloc(sizeof(script_context)));
    if (!context)
        return nullptr;
    context->heap_bytes = 0;
    context->engine = duk_create_heap(heap_alloc, heap_realloc, heap_free, &context->heap_bytes, nullptr);
    if (!context->engine) {
        checked_free(context);
        return nullptr;
    }
    context->error_text[0] = 0;
    return context;
}

void script_context_free(script_context* context)
{
    if (!context)
        return;
    duk_destroy_heap(context->engine);
    checked_free(context);
}

int script_eval(script_context* context, const char* source)
{
    if (duk_peval_string(context->engine, source ? source : "") != 0) {
        take_error(context);
        return 0;
    }
    duk_pop(context->engine);
    context->error_text[0] = 0;
    return 1;
}

int script_register_functions(script_context* context, const char* object_name, const char* const names[],
                              const duk_c_function functions[], const int arg_counts[])
{
    registration r = {object_name, names, functions, arg_counts};
    if (duk_safe_call(context->engine, register_inside, &r, 0, 1) != DUK_EXEC_SUCCESS) {
        take_error(context);
        return 0;
    }
    duk_pop(context->engine);
    return 1;
}

int script_call_function_args(script_context* context, const char* name, const char* const* args)
{
    call_request q = {name ? name : "", args, lookup::missing, nullptr, 0};
    duk_context* ctx = context->engine;
    if (duk_safe_call(ctx, call_inside, &q, 0, 1) != DUK_EXEC_SUCCESS) {
        take_error(context);
        return 1;
    }
    duk_pop(ctx);
    switch (q.outcome) {
    case lookup::missing:
        script_set_error(context, "can't find %.800s", q.failed_at ? q.failed_at : "");
        return 0;
    case lookup::not_function:
        script_set_error(context, "%.800s is not a function", q.failed_at ? q.failed_at : "");
        return 0;
    case lookup::called:
        break;
    }
    context->error_text[0] = 0;
    return q.result;
}

int script_call_function(script_context* context, const char* name, ...)
{
    // At most 16 texts; the game passes one.
    const char* args[17];
    int n = 0;
    va_list list;
    va_start(list, name);
    for (const char* a; n < 16 && (a = va_arg(list, const char*));)
        args[n++] = a;
    va_end(list);
    args[n] = nullptr;
    return script_call_function_args(context, name, args);
}

const char* script_error_text(const script_context* context)
{
    return context->error_text;
}

void script_set_error(script_context* context, const char* format, ...)
{
    va_list list;
    va_start(list, format);
    vsnprintf(context->error_text, sizeof context->error_text, format, list);
    va_end(list);
}

namespace {

// The walk every getter shares: element i of the array at index (already
// absolute) through read, or the default when the value is not an object.
template <typename T, typename Read>
void get_elements(duk_context* ctx, duk_idx_t index, T* out, int n, T missing, Read read)
{
    if (n <= 0)
        return;
    index = absolute(ctx, index);
    bool object = duk_is_object(ctx, index);
    for (int i = 0; i < n; ++i) {
        if (!object) {
            out[i] = missing;
            continue;
        }
        duk_get_prop_index(ctx, index, duk_uarridx_t(i));
        out[i] = read(ctx);
        duk_pop(ctx);
    }
}

// The walk every putter shares: push element i, store it at i.
template <typename T, typename Push>
void put_elements(duk_context* ctx, duk_idx_t index, const T* values, int n, Push push)
{
    if (n <= 0)
        return;
    index = absolute(ctx, index);
    if (!duk_is_object(ctx, index))
        return;
    for (int i = 0; i < n; ++i) {
        push(ctx, values[i]);
        duk_put_prop_index(ctx, index, duk_uarridx_t(i));
    }
}

void push_double(duk_context* ctx, double v)
{
    duk_push_number(ctx, v);
}

} // namespace

void script_get_double_array(duk_context* ctx, duk_idx_t index, double* out, int n)
{
    get_elements(ctx, index, out, n, double(NAN), [](duk_context* c) { return duk_get_number(c, -1); });
}

void script_get_float_array(duk_context* ctx, duk_idx_t index, float* out, int n)
{
    get_elements(ctx, index, out, n, float(NAN), [](duk_context* c) { return float(duk_get_number(c, -1)); });
}

void script_get_int_array(duk_context* ctx, duk_idx_t index, int* out, int n)
{
    get_elements(ctx, index, out, n, 0, [](duk_context* c) { return to_result(duk_get_number(c, -1)); });
}

void script_get_string_array(duk_context* ctx, duk_idx_t index, const char** out, int n)
{
    if (n <= 0)
        return;
    index = absolute(ctx, index);
    bool object = duk_is_object(ctx, index);
    if (object)
        duk_require_stack(ctx, n);
    for (int i = 0; i < n; ++i) {
        if (!object) {
            out[i] = "";
            continue;
        }
        // Not popped: the string stays on the value stack, so its pointer
        // lives until the native returns.
        duk_get_prop_index(ctx, index, duk_uarridx_t(i));
        out[i] = duk_get_string_default(ctx, -1, "");
    }
}

void script_put_double_array(duk_context* ctx, duk_idx_t index, const double* values, int n)
{
    put_elements(ctx, index, values, n, push_double);
}

void script_put_float_array(duk_context* ctx, duk_idx_t index, const float* values, int n)
{
    put_elements(ctx, index, values, n, [](duk_context* c, float v) { push_double(c, double(v)); });
}

void script_put_int_array(duk_context* ctx, duk_idx_t index, const int* values, int n)
{
    put_elements(ctx, index, values, n, [](duk_context* c, int v) { push_double(c, double(v)); });
}

void script_put_string_array(duk_context* ctx, duk_idx_t index, const char* const* values, int n)
{
    put_elements(ctx, index, values, n, [](duk_context* c, const char* v) {
        if (v)
            duk_push_string(c, v);
        else
            duk_push_null(c);
    });
}

void script_collect_garbage(script_context* context)
{
    duk_gc(context->engine, 0);
    duk_gc(context->engine, 0);
}

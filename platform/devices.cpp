// The device list, identifiers, axis handles, button names, the axis-name
// list and the alias table. Used by the main thread only; device operations
// that queue events take the event mutex themselves.
#include "platform/devices.h"

#include "platform/events.h"
#include "platform/log.h"
#include "platform/names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps each window's devices in a linked list and reaches the hardware through each device's ops
// table. Names are parsed into a device and a number, looked up in the list, and turned into an
// axis handle or a button code carrying the device's identifier. Opening is counted per device for
// axes, while resolving a button sets the flag that poll_devices checks. Aliases live in a
// separate process-wide list that axis_open consults before parsing. The 63 in the scan formats
// has to match name_limit, or sscanf could overrun the callers' buffers.
constexpr int name_limit = 63; // device names in axis and button names

struct alias_node {
    alias_node* next;
    char* name;
    char* target;
};

alias_node* g_aliases = nullptr;

input_device* find_device(window_input* w, const char* name)
{
    for (input_device* d = w ? w->devices : nullptr; d; d = d->next)
        if (strcmp(d->name, name) == 0)
            return d;
    return nullptr;
}

bool id_taken(window_input* w, uint32_t id)
{
    for (input_device* d = w->devices; d; d = d->next)
        if (d->id == id)
            return true;
    return false;
}

// Splits "dev.<word>[n]" or "dev <long word> n" into a device name and a
// number; false when either is missing.
bool parse_device_item(const char* name, const char* word, const char* long_word, char device[name_limit + 1], int* number)
{
    // For "axis" this builds "%63[^.].axis[%d]", which reads "cursor.axis[0]" as device "cursor"
    // and number 0.
    char dotted[32], spaced[32];
    snprintf(dotted, sizeof dotted, "%%63[^.].%s[%%d]", word);
    snprintf(spaced, sizeof spaced, "%%63s %s %%d", long_word);
    return sscanf(name, dotted, device, number) == 2 || sscanf(name, spaced, device, number) == 2;
}

} // namespace

// Sums the characters at even and odd positions and uses the odd sum as the high byte. "cursor"
// gives 324 and 346, so 346 * 256 + 324 = 88900, slot 23364 and identifier 0x5B440000.
uint32_t device_assign_id(window_input* w, const char* name)
{
    int even = 0, odd = 0;
    for (size_t i = 0; name[i]; i++) {
        // The cast fixes the sign, so a name hashes alike on platforms where plain char is
        // unsigned.
        int c = static_cast<signed char>(name[i]);
        if (i % 2 == 0)
            even += c;
        else
            odd += c;
    }
    // Non-ASCII bytes count as negative, so the sum may be negative: take
    // the remainder that lies in 0..32767, never a negative one.
    uint32_t slot = uint32_t(((odd * 256 + even) % 32768 + 32768) % 32768);
    // Step past 0 and taken identifiers, wrapping inside bits 16-30 so the
    // release flag in bit 31 is never part of an identifier.
    for (int tries = 0; tries < 32768; tries++) {
        uint32_t id = slot << 16;
        if (slot != 0 && !id_taken(w, id))
            return id;
        slot = (slot + 1) & 0x7FFF;
    }
    return 0;
}

// id_taken sees only linked devices, so a device must be added here before the next identifier is
// assigned, or two could share one.
int device_add(window_input* w, input_device* device)
{
    device->window = w;
    device->next = w->devices;
    w->devices = device;
    return 1;
}

int register_axis_name(window_input* w, const char* name)
{
    for (int i = 0; i < w->axis_name_count; i++)
        if (strcmp(w->axis_names[i], name) == 0)
            return 1;
    const char* interned = intern_name(name);
    if (!interned)
        return 0;
    if (w->axis_name_count == w->axis_name_capacity) {
        int capacity = w->axis_name_capacity ? w->axis_name_capacity * 2 : 16;
        void* grown = realloc(w->axis_names, sizeof(const char*) * size_t(capacity));
        // A failed realloc leaves the old array intact, so the names collected so far remain
        // usable.
        if (!grown)
            return 0;
        w->axis_names = static_cast<const char**>(grown);
        w->axis_name_capacity = capacity;
    }
    w->axis_names[w->axis_name_count++] = interned;
    return 1;
}

int finish_axis_names(window_input* w)
{
    size_t count = size_t(w->axis_name_count);
    void* shrunk = realloc(w->axis_names, sizeof(const char*) * (count + 1));
    if (!shrunk) {
        // The old array is still valid here. If it has a spare slot, the terminator goes there; a
        // full array cannot be terminated and is dropped.
        if (w->axis_name_count < w->axis_name_capacity) {
            w->axis_names[count] = nullptr;
            w->axis_name_capacity = w->axis_name_count;
            return 1;
        }
        free_axis_names(w);
        return 0;
    }
    w->axis_names = static_cast<const char**>(shrunk);
    w->axis_names[count] = nullptr;
    // Capacity leaves out the terminator's slot, so a later register_axis_name grows the array
    // before writing.
    w->axis_name_capacity = w->axis_name_count;
    return 1;
}

const char* const* get_axis_names(window_input* w)
{
    static const char* const none[] = {nullptr};
    return w->axis_names ? w->axis_names : none;
}

void free_axis_names(window_input* w)
{
    // Frees the array alone; the strings came from intern_name and are not released here.
    free(w->axis_names);
    w->axis_names = nullptr;
    w->axis_name_count = 0;
    w->axis_name_capacity = 0;
}

axis_handle* axis_open(window_input* w, const char* name)
{
    name = alias_resolve(name);
    char device_name[name_limit + 1];
    int axis = -1;
    if (!parse_device_item(name, "axis", "axis", device_name, &axis) || axis < 0)
        return nullptr;
    input_device* device = find_device(w, device_name);
    if (!device || axis >= device->axis_count)
        return nullptr;
    // Allocated before the device is opened, so running out of memory cannot leave a device open
    // without a handle.
    auto* handle = static_cast<axis_handle*>(malloc(sizeof(axis_handle)));
    if (!handle)
        return nullptr;
    // Only the first handle opens the device; later ones just raise open_count, which axis_close
    // counts down again.
    if (device->open_count == 0 && !device->ops->open_axes(device)) {
        free(handle);
        return nullptr;
    }
    device->open_count++;
    handle->device = device;
    handle->axis = axis;
    return handle;
}

int32_t axis_read(axis_handle* handle)
{
    return handle->device->ops->read_axis(handle->device, handle->axis);
}

void axis_close(axis_handle* handle)
{
    // Saved first, because the handle is freed before the device is used.
    input_device* device = handle->device;
    free(handle);
    if (--device->open_count <= 0) {
        device->ops->close(device);
        device->open_count = 0;
    }
}

// Unlike axis_open, this does not resolve aliases, so the name must already be in device form.
// Button 3 of a device with identifier 0x5B440000 yields 0x5B440003.
int device_button_from_name(window_input* w, const char* name, uint32_t* code)
{
    char device_name[name_limit + 1];
    int button = -1;
    // Button numbers use all 16 low bits of a code; DirectInput devices may
    // have up to 500 buttons.
    if (!parse_device_item(name, "key", "button", device_name, &button) || button < 0 ||
        uint32_t(button) > device_button_mask)
        return 0;
    input_device* device = find_device(w, device_name);
    if (!device || button >= device->button_count)
        return 0;
    // If open_buttons returns 0, the code is still handed out but poll_devices passes the device
    // over.
    device->polling = device->ops->open_buttons(device);
    *code = device->id | uint32_t(button);
    return 1;
}

const char* device_button_name(input_device* device, uint32_t code)
{
    // Large enough for 1000 name characters, " button ", five digits and the null. Interning lets
    // the result outlive this buffer.
    char text[1100];
    snprintf(text, sizeof text, "%.1000s button %d", device->name, int(code & device_button_mask));
    return intern_name(text);
}

input_device* device_for_code(window_input* w, uint32_t code)
{
    // The mask drops the release flag, so 0xDB440003 and 0x5B440003 find the same device. An
    // identifier of 0 matches none.
    uint32_t id = code & device_id_mask;
    for (input_device* d = (w && id) ? w->devices : nullptr; d; d = d->next)
        if (d->id == id)
            return d;
    return nullptr;
}

void poll_devices(input_device* first)
{
    for (input_device* d = first; d; d = d->next)
        if (d->polling)
            d->ops->poll(d);
}

// Axis handles are not freed here and point to destroyed devices afterwards, so close them before
// calling this.
void close_devices(window_input* w)
{
    input_device* d = w->devices;
    w->devices = nullptr;
    while (d) {
        // Read before destroy, which releases the record holding the link.
        input_device* next = d->next;
        if (d->open_count > 0) {
            d->open_count = 0;
            d->ops->close(d);
        }
        d->ops->destroy(d);
        d = next;
    }
}

int alias_add(const char* name, const char* target)
{
    for (alias_node* a = g_aliases; a; a = a->next)
        if (strcmp(a->name, name) == 0) {
            log_printf("Second alias for '%s' ('%s') ignored\n", name, target);
            return 0;
        }
    auto* node = static_cast<alias_node*>(malloc(sizeof(alias_node)));
    char* name_copy = strdup(name);
    char* target_copy = strdup(target);
    // The three allocations are checked together; free ignores whichever are null.
    if (!node || !name_copy || !target_copy) {
        free(node);
        free(name_copy);
        free(target_copy);
        log_printf("Can't alias %s to %s -- out of memory\n", name, target);
        return 0;
    }
    node->name = name_copy;
    node->target = target_copy;
    node->next = g_aliases;
    g_aliases = node;
    return 1;
}

// The result is either the caller's own pointer or the alias's stored copy, which lasts until
// aliases_clear.
const char* alias_resolve(const char* name)
{
    for (alias_node* a = g_aliases; a; a = a->next)
        if (strcmp(a->name, name) == 0)
            return a->target;
    return name;
}

void aliases_clear()
{
    while (alias_node* a = g_aliases) {
        g_aliases = a->next;
        free(a->name);
        free(a->target);
        free(a);
    }
}

// Names of keys, buttons and axes as control bindings in "@config" carry
// them: any text through key_from_name, axis_open and back through key_name.
#include "platform/devices.h"
#include "platform/events.h"
#include "platform/keys.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

int open_ok(input_device*) { return 1; }
void nothing(input_device*) {}
int32_t zero_axis(input_device*, int) { return 0; }
const input_device_ops ops = {open_ok, open_ok, nothing, zero_axis, nothing, nothing};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static window_input w;
    static input_device pad{};
    static input_device big{};
    if (!w.devices) {
        pad = {nullptr, nullptr, "XInputGamepad0", device_assign_id(&w, "XInputGamepad0"), 0, 0, 16, 6, &ops};
        device_add(&w, &pad);
        big = {nullptr, nullptr, "Stick", device_assign_id(&w, "Stick"), 0, 0, 500, 100, &ops};
        device_add(&w, &big);
        alias_add("joystick-a-1", "Stick.key[0]");
        alias_add("joystick-a-x", "Stick.axis[0]");
    }
    std::string name(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    uint32_t code = 0;
    if (key_from_name(&w, name.c_str(), &code)) {
        const char* back = key_name(&w, code);
        uint32_t again = 0;
        // A found code always has a name that finds it again.
        if (!back || !key_from_name(&w, back, &again) || again != code)
            __builtin_trap();
    }
    if (axis_handle* handle = axis_open(&w, name.c_str())) {
        axis_read(handle);
        axis_close(handle);
    }
    return 0;
}

// Device identifiers, axis handles, button names both ways, the device
// close, the alias table and the axis-name list, over a fake driver.
#include "platform/devices.h"
#include "platform/events.h"
#include "platform/keys.h"
#include "platform/log.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A device that counts what is done to it and reads axis n as 100 + n.
struct fake_device {
    // This must stay the first member, because fake() casts an input_device pointer straight to
    // fake_device and that works only while both share one address.
    input_device common;
    int open_axes_calls;
    int open_buttons_calls;
    int close_calls;
    int destroy_calls;
    // Nonzero makes fake_open_axes return 0, though the call is still counted. The calloc in add()
    // leaves it 0, so opening succeeds by default.
    int fail_open;
    // Borrowed from the test that sets it and may be shared by several devices, so the entries
    // show the order across devices. Null, the state after add(), means nothing is recorded.
    std::vector<std::string>* order;
};

fake_device* fake(input_device* d) { return reinterpret_cast<fake_device*>(d); }

int fake_open_buttons(input_device* d) { fake(d)->open_buttons_calls++; return 1; }
int fake_open_axes(input_device* d)
{
    fake(d)->open_axes_calls++;
    return fake(d)->fail_open ? 0 : 1;
}
void fake_close(input_device* d)
{
    fake(d)->close_calls++;
    if (fake(d)->order)
        fake(d)->order->push_back(std::string("close ") + d->name);
}
int32_t fake_read_axis(input_device*, int axis) { return 100 + axis; }
void fake_poll(input_device*) {}
void fake_destroy(input_device* d)
{
    fake(d)->destroy_calls++;
    if (fake(d)->order)
        fake(d)->order->push_back(std::string("destroy ") + d->name);
}

// The entries are matched by position, so their order has to follow the order of the fields in
// input_device_ops.
const input_device_ops fake_ops = {fake_open_buttons, fake_open_axes, fake_close, fake_read_axis, fake_poll, fake_destroy};

class Devices : public ::testing::Test {
protected:
    window_input w;
    std::vector<fake_device*> made;

    // Puts a fake device on the window's list. The identifier is taken before device_add, so it is
    // checked against the devices added earlier and not against this one. The name is kept as a
    // pointer and must outlive the device.
    fake_device* add(const char* name, int buttons, int axes)
    {
        // Zeroed memory gives every counter 0, no failure and a null order log. It comes from
        // calloc because TearDown releases it with free.
        auto* d = static_cast<fake_device*>(calloc(1, sizeof(fake_device)));
        d->common.name = name;
        d->common.id = device_assign_id(&w, name);
        d->common.button_count = buttons;
        d->common.axis_count = axes;
        d->common.ops = &fake_ops;
        device_add(&w, &d->common);
        made.push_back(d);
        return d;
    }

    void SetUp() override { aliases_clear(); }
    // The list is emptied before the devices on it are freed, so the window never points at freed
    // memory. fake_destroy only counts, so a device stays readable after close_devices and is
    // freed here exactly once.
    void TearDown() override
    {
        w.devices = nullptr;
        for (fake_device* d : made)
            free(d);
        free_axis_names(&w);
        aliases_clear();
    }
};

TEST_F(Devices, IdentifiersHashTheNameIntoBits16To30)
{
    // The hash sits above the low 16 bits, giving 0x5B440000 here, which leaves those bits free
    // for a button number. No device is on the list in this test, so no collision shifts the
    // results.
    EXPECT_EQ(device_assign_id(&w, "cursor"), 0x5B44u << 16);
    EXPECT_EQ(device_assign_id(&w, "XInputGamepad0"), 0x06C3u << 16);
    // An empty name hashes to 0, which is never an identifier.
    EXPECT_EQ(device_assign_id(&w, ""), 0x10000u);
}

TEST_F(Devices, NamesThatHashAlikeGetTheNextIdentifierUp)
{
    fake_device* a = add("ab", 0, 0);
    fake_device* b = add("ab", 0, 0);
    // One step is 0x10000, the lowest bit of the identifier field, so stepping never touches the
    // button bits.
    EXPECT_EQ(b->common.id, a->common.id + 0x10000);
}

TEST_F(Devices, CollisionSteppingWrapsInsideBits16To30)
{
    // Both names hash to 0x7FFF, the top of the range.
    fake_device* top = add("aFe99", 0, 0);
    fake_device* next = add("aFf98", 0, 0);
    EXPECT_EQ(top->common.id, 0x7FFF0000u);
    // One step up from 0x7FFF0000 would be 0x80000000, which is the release flag and not an
    // identifier. The step therefore wraps, and it skips 0 as well, so the next free value is
    // 0x00010000.
    EXPECT_EQ(next->common.id, 0x00010000u);
    EXPECT_EQ(next->common.id & released_bit, 0u);
}

TEST_F(Devices, NonAsciiNamesStayInRange)
{
    // Where char is signed, a byte such as 0xFF is read as a negative number. The hash must still
    // end inside the identifier bits and must not become 0.
    const char* names[] = {"\xC3\xA9\xC3\xA9", "\xFF", "Manette\xC2\xA0\xE2\x84\xA2", "\x80\x80\x80"};
    for (const char* name : names) {
        uint32_t id = device_assign_id(&w, name);
        EXPECT_NE(id, 0u);
        EXPECT_EQ(id & ~device_id_mask, 0u) << std::hex << id;
    }
}

struct axis_case {
    const char* name;
    int axis; // -1: no handle
};

class AxisNames : public Devices, public ::testing::WithParamInterface<axis_case> {};

// Both spellings, "name axis N" and "name.axis[N]", have to lead to the same axis, directly or
// through an alias. For example, "pad-far" resolves to "Pad axis 5", and the fake then reads 105.
TEST_P(AxisNames, Open)
{
    add("cursor", 0, 2);
    add("Pad", 4, 6);
    alias_add("cursor-x", "cursor.axis[0]");
    alias_add("pad-far", "Pad axis 5");
    const axis_case& c = GetParam();
    axis_handle* handle = axis_open(&w, c.name);
    if (c.axis < 0) {
        EXPECT_EQ(handle, nullptr) << c.name;
        return;
    }
    ASSERT_NE(handle, nullptr) << c.name;
    EXPECT_EQ(handle->axis, c.axis);
    EXPECT_EQ(axis_read(handle), 100 + c.axis);
    axis_close(handle);
}

// cursor has axes 0 and 1, so index 2 is the first one out of range. The other refusals are a
// negative index, a missing index, an unknown device, a name in the wrong case and an empty name.
INSTANTIATE_TEST_SUITE_P(Devices, AxisNames, ::testing::Values(
    axis_case{"cursor-x", 0}, axis_case{"cursor axis 1", 1}, axis_case{"cursor.axis[1]", 1},
    axis_case{"pad-far", 5}, axis_case{"Pad.axis[5]", 5},
    axis_case{"cursor.axis[2]", -1}, axis_case{"cursor.axis[-1]", -1},
    axis_case{"cursor", -1}, axis_case{"mouse.axis[0]", -1}, axis_case{"Cursor.axis[0]", -1},
    axis_case{"", -1}, axis_case{"cursor axis", -1}),
    [](const auto& info) {
        // The index keeps the generated test names distinct, which gtest requires, and an empty
        // axis name still gets a readable label.
        return case_name("%zu_%s", info.index, *info.param.name ? info.param.name : "empty");
    });

TEST_F(Devices, AxesOpenOnceAndCloseAfterTheLastHandle)
{
    fake_device* d = add("cursor", 0, 2);
    axis_handle* a = axis_open(&w, "cursor.axis[0]");
    axis_handle* b = axis_open(&w, "cursor.axis[0]");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Only the first handle opens the device. The count goes 1, 2, 1, 0 over the test, and the
    // close operation runs only when it reaches 0.
    EXPECT_EQ(d->open_axes_calls, 1);
    EXPECT_EQ(d->common.open_count, 2);
    axis_close(a);
    EXPECT_EQ(d->close_calls, 0);
    axis_close(b);
    EXPECT_EQ(d->close_calls, 1);
    EXPECT_EQ(d->common.open_count, 0);
}

TEST_F(Devices, FailedOpenGivesNoHandle)
{
    fake_device* d = add("cursor", 0, 2);
    d->fail_open = 1;
    EXPECT_EQ(axis_open(&w, "cursor.axis[0]"), nullptr);
    // A refused open must not count as a user of the device, since no handle exists that could
    // later be closed to bring the count back down.
    EXPECT_EQ(d->common.open_count, 0);
}

struct button_case {
    const char* name;
    int button; // -1: no code
};

class ButtonNames : public Devices, public ::testing::WithParamInterface<button_case> {};

// Looking up a button name has a side effect: on success it opens the device's buttons and sets
// its polling flag, which the event getters check. A failed lookup must leave both devices
// unpolled.
TEST_P(ButtonNames, FromName)
{
    fake_device* pad = add("XInputGamepad0", 16, 6);
    fake_device* big = add("BigStick", 500, 0);
    const button_case& c = GetParam();
    uint32_t code = 0;
    int found = key_from_name(&w, c.name, &code);
    EXPECT_EQ(found, c.button >= 0 ? 1 : 0) << c.name;
    if (c.button < 0) {
        EXPECT_EQ(pad->common.polling + big->common.polling, 0);
        return;
    }
    // The identifier bits of the code tell which device was matched, and the bits below them hold
    // the button number.
    fake_device* owner = (code & device_id_mask) == pad->common.id ? pad : big;
    EXPECT_EQ(code, owner->common.id | uint32_t(c.button));
    EXPECT_EQ(owner->common.polling, 1);
    EXPECT_EQ(owner->open_buttons_calls, 1);
}

// The limits are each device's own button count: 15 is the last button of the pad and 499 the last
// of BigStick. Button 65536 is 0x10000 and would spill into the identifier bits if it were let
// through.
INSTANTIATE_TEST_SUITE_P(Devices, ButtonNames, ::testing::Values(
    button_case{"XInputGamepad0 button 12", 12}, button_case{"XInputGamepad0.key[0]", 0},
    button_case{"XInputGamepad0 button 15", 15}, button_case{"XInputGamepad0 button 16", -1},
    button_case{"XInputGamepad0 button 300", -1}, button_case{"XInputGamepad0 button -1", -1},
    button_case{"BigStick.key[300]", 300}, button_case{"BigStick button 499", 499},
    button_case{"BigStick button 500", -1}, button_case{"BigStick button 65536", -1},
    button_case{"NoSuchPad button 1", -1}, button_case{"XInputGamepad0", -1}),
    [](const auto& info) { return case_name("%s", info.param.name); });

TEST_F(Devices, PadButtonCodeMatchesTheHashedIdentifier)
{
    add("XInputGamepad0", 16, 6);
    uint32_t code = 0;
    ASSERT_EQ(key_from_name(&w, "XInputGamepad0 button 12", &code), 1);
    // The identifier 0x06C30000 plus button 12 gives 0x06C3000C.
    EXPECT_EQ(code, 0x06C3u * 65536 + 12);
    EXPECT_STREQ(key_name(&w, code), "XInputGamepad0 button 12");
    EXPECT_EQ(key_name(nullptr, code), nullptr);
    w.devices = nullptr;
    // The name is found by searching the window's devices, so the same code has no name once the
    // list is empty.
    EXPECT_EQ(key_name(&w, code), nullptr);
}

// Buttons past 255 have names of their own: button 300 is not button 44.
TEST_F(Devices, ButtonNamesBeyondTheLowByteDoNotCollide)
{
    add("BigStick", 500, 0);
    std::vector<std::string> names;
    // The pairs 0 and 256, and 44 and 300, share a low byte. Each number has to survive the trip
    // from name to code to name and back to the same code.
    for (int button : {0, 44, 255, 256, 300, 499}) {
        uint32_t code = 0;
        std::string name = "BigStick button " + std::to_string(button);
        ASSERT_EQ(key_from_name(&w, name.c_str(), &code), 1) << name;
        const char* back = key_name(&w, code);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(name, back);
        uint32_t again = 0;
        ASSERT_EQ(key_from_name(&w, back, &again), 1);
        EXPECT_EQ(again, code);
    }
}

TEST_F(Devices, KeyNamesWinOverDeviceNamesAndAliasesComeFirst)
{
    add("Pad", 4, 0);
    alias_add("fire", "Pad.key[3]");
    alias_add("cursor-left", "Mouse Left");
    uint32_t code = 0;
    ASSERT_EQ(key_from_name(&w, "fire", &code), 1);
    EXPECT_EQ(code & device_button_mask, 3u);
    ASSERT_EQ(key_from_name(&w, "cursor-left", &code), 1);
    // The alias leads to a built-in key name here, so the code is a plain key code with no device
    // identifier in it.
    EXPECT_EQ(code, 0x2000u);
}

TEST_F(Devices, CloseDevicesClosesOpenOnesThenDestroysAllInListOrder)
{
    std::vector<std::string> order;
    fake_device* first = add("First", 0, 1);
    fake_device* second = add("Second", 0, 1);
    first->order = second->order = &order;
    axis_handle* h = axis_open(&w, "First.axis[0]");
    ASSERT_NE(h, nullptr);
    close_devices(&w);
    free(h); // the device is gone; the handle is not used again
    EXPECT_EQ(w.devices, nullptr);
    // The newest device is at the head of the list, so Second goes first. It was never opened and
    // gets no close, while First still has an open handle and is closed before it is destroyed.
    std::vector<std::string> want = {"destroy Second", "close First", "destroy First"};
    EXPECT_EQ(order, want);
    EXPECT_EQ(first->common.open_count, 0);
}

TEST_F(Devices, AxisNameListHoldsEachNameOnceAndEndsWithNull)
{
    // Even before any name is registered the list can be read, and it holds just the terminating
    // null.
    EXPECT_EQ(get_axis_names(&w)[0], nullptr);
    std::vector<std::string> want;
    for (int i = 0; i < 40; i++) {
        std::string name = "Stick axis " + std::to_string(i);
        ASSERT_EQ(register_axis_name(&w, name.c_str()), 1);
        // Registering a name again reports success but adds no second entry.
        ASSERT_EQ(register_axis_name(&w, name.c_str()), 1);
        want.push_back(name);
    }
    ASSERT_EQ(finish_axis_names(&w), 1);
    const char* const* list = get_axis_names(&w);
    std::vector<std::string> got;
    for (int i = 0; list[i]; i++)
        got.push_back(list[i]);
    EXPECT_EQ(got, want);
}

TEST(Aliases, SecondAliasIsRefusedAndLoggedAndResolutionIsOneStep)
{
    aliases_clear();
    log_reset();
    // The log file is chosen below by a logged VEMB_LOGFILE line, so settings inherited from the
    // environment are removed first.
    unsetenv("VEMB_LOGFILE");
    unsetenv("VEMB_LOGFILE_FLAGS");
    std::string path = std::string(::testing::TempDir()) + "aliases.log";
    remove(path.c_str());
    log_printf("VEMB_LOGFILE=%s", path.c_str());

    EXPECT_EQ(alias_add("cursor-x", "cursor.axis[0]"), 1);
    // A refused alias returns 0 and leaves the first target in place.
    EXPECT_EQ(alias_add("cursor-x", "other.axis[1]"), 0);
    EXPECT_STREQ(alias_resolve("cursor-x"), "cursor.axis[0]");
    EXPECT_EQ(alias_add("outer", "cursor-x"), 1);
    // The target is itself an alias, but it is not followed to "cursor.axis[0]".
    EXPECT_STREQ(alias_resolve("outer"), "cursor-x");
    // A name without an alias comes back unchanged, so callers can resolve any name without
    // checking first.
    EXPECT_STREQ(alias_resolve("Cursor-X"), "Cursor-X"); // exact, case-sensitive

    log_reset();
    std::string text = read_file(path);
    // The search starts at the closing bracket of the line's prefix, so the test does not depend
    // on what the prefix contains.
    EXPECT_NE(text.find("] Second alias for 'cursor-x' ('other.axis[1]') ignored\n"), std::string::npos) << text;
    aliases_clear();
}

} // namespace

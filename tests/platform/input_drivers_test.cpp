// The input drivers over SDL virtual joysticks and the dummy video driver:
// XInput pads, DirectInput devices, the cursor, the options that choose
// between them, and the window-open and window-close steps.
#include "platform/devices.h"
#include "platform/events.h"
#include "platform/input_drivers.h"
#include "platform/keys.h"
#include "platform/log.h"
#include "platform/options.h"
#include "tests/test_support.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One result of get_event. For a pad the upper 16 bits of the code name the device and the lower
// 16 the button, so 0x06C3000C is button 12 of XInputGamepad0.
struct event {
    uint32_t code;
    int pressed;
};

// Gives each test a fresh device list, its own log file and an SDL that needs no display. The
// process environment is shared with other tests, so what is changed in SetUp is put back in
// TearDown.
class Drivers : public ::testing::Test {
protected:
    window_input w;
    std::string log_path;
    // The test's own handles, used to move axes and press buttons. They are separate from those
    // the drivers open and are closed by TearDown.
    std::vector<SDL_Joystick*> handles;

    std::string saved_display, saved_video_driver;
    // Tells a variable that was set to an empty string from one that was not set at all, so
    // TearDown can restore either state.
    bool had_video_driver = false;

    void SetUp() override
    {
        // No display: SDL then neither needs one nor starts D-Bus, whose
        // autolaunch through X leaks a buffer that the leak checker reports.
        if (const char* display = getenv("DISPLAY"))
            saved_display = display;
        // The value is copied into a string first, because the pointer from getenv need not
        // survive a change to the environment.
        unsetenv("DISPLAY");
        if (const char* driver = getenv("SDL_VIDEODRIVER"))
            saved_video_driver = driver, had_video_driver = true;
        // SDL reads this when its video part starts, so it has to be set before any SDL_Init call.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        unsetenv("VEMB_OPTIONS");
        unsetenv("VEMB_LOGFILE");
        unsetenv("VEMB_LOGFILE_FLAGS");
        // Comes after the environment changes, so options read by an earlier test are dropped and
        // the next lookup sees the cleared variables.
        options_reset();
        aliases_clear();
        log_reset();
        log_path = std::string(::testing::TempDir()) + "drivers_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
        // Removes the log of an earlier run; tests that count messages or expect one to be absent
        // would otherwise see old lines.
        remove(log_path.c_str());
        // Names the log file instead of logging a message. The path contains the test's name, so
        // tests do not write into each other's logs.
        log_printf("VEMB_LOGFILE=%s", log_path.c_str());
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }

    void TearDown() override
    {
        // The drivers let go of their devices first, while SDL and the joysticks behind them still
        // exist.
        input_close_devices(&w);
        for (SDL_Joystick* j : handles)
            SDL_JoystickClose(j);
        // Detaching moves the remaining joysticks down by one index, so index 0 is taken again and
        // again. The loop stops at a joystick that is not virtual, which cannot be detached.
        while (SDL_NumJoysticks() > 0 && SDL_JoystickIsVirtual(0))
            SDL_JoystickDetachVirtual(0);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        // Shuts down whatever a test started besides the controllers, so the next test's SDL
        // starts anew and picks its video driver from the environment again.
        SDL_Quit();
        if (!saved_display.empty())
            setenv("DISPLAY", saved_display.c_str(), 1);
        // The window tests of the same program open real X windows.
        if (had_video_driver)
            setenv("SDL_VIDEODRIVER", saved_video_driver.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
        log_reset();
        aliases_clear();
        unsetenv("VEMB_OPTIONS");
        options_reset();
    }

    // Replaces the whole option text. Call it before opening devices, because the roll calls are
    // where the drivers look at their options.
    void options(const char* text)
    {
        setenv("VEMB_OPTIONS", text, 1);
        options_reset();
    }

    // Returns the log as it stands now, so everything whose messages a test checks has to be done
    // before the call.
    std::string logged()
    {
        log_printf(nullptr);
        return read_file(log_path);
    }

    // Attaches a virtual joystick and keeps a handle to drive it.
    SDL_Joystick* attach(SDL_JoystickType type, int axes, int buttons, const char* name = nullptr)
    {
        // Zeroed, so the fields not set below, callbacks among them, are empty. SDL rejects a
        // description without the right version.
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = Uint16(type);
        desc.naxes = Uint16(axes);
        desc.nbuttons = Uint16(buttons);
        // With a null name SDL supplies one of its own, Virtual Controller, which some tests below
        // rely on.
        desc.name = name;
        // This is a position in SDL's current list and shifts when an earlier joystick goes away;
        // the handle opened from it stays with its joystick.
        int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* j = SDL_JoystickOpen(index);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        handles.push_back(j);
        return j;
    }

    // Six axes and 15 buttons match SDL's standard controller layout from A to d-pad right, so the
    // SDL_CONTROLLER constants can be used directly as the virtual joystick's axis and button
    // numbers.
    SDL_Joystick* attach_pad() { return attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15); }

    // Finds a device by the exact name the driver gave it, with spaces and dots already removed,
    // or returns null.
    input_device* device(const char* name)
    {
        for (input_device* d = w.devices; d; d = d->next)
            if (std::string(d->name) == name)
                return d;
        return nullptr;
    }

    std::vector<std::string> device_names()
    {
        std::vector<std::string> names;
        // New devices are put at the head of the list, so each name is inserted at the front to
        // get back the order in which they were opened.
        for (input_device* d = w.devices; d; d = d->next)
            names.insert(names.begin(), d->name); // oldest first
        return names;
    }

    std::vector<std::string> axis_names()
    {
        std::vector<std::string> names;
        // The array has no count; a null pointer ends it.
        for (const char* const* n = get_axis_names(&w); *n; n++)
            names.push_back(*n);
        return names;
    }

    // Empties the queue, so each call returns only what has changed since the last one. Tests set
    // a virtual button and call this straight away: get_event looks at the devices itself.
    std::vector<event> take_events()
    {
        std::vector<event> out;
        event e{};
        while (get_event(&w, &e.code, &e.pressed))
            out.push_back(e);
        return out;
    }

    // Opens and closes the axis for each reading. A test that must keep a handle across readings,
    // as for a pad that is unplugged, calls axis_open itself.
    int32_t read_axis(const char* name)
    {
        axis_handle* h = axis_open(&w, name);
        // An ASSERT cannot be used in a function that returns a value. INT32_MIN lies outside the
        // 16-bit range of the expected readings, so a failed open cannot match one by accident.
        EXPECT_NE(h, nullptr) << name;
        if (!h)
            return INT32_MIN;
        int32_t v = axis_read(h);
        axis_close(h);
        return v;
    }
};

TEST_F(Drivers, PadIsListedWithItsAxisNamesAndHashedIdentifier)
{
    attach_pad();
    ASSERT_EQ(open_xinput_devices(&w), 1);
    input_device* pad = device("XInputGamepad0");
    ASSERT_NE(pad, nullptr);
    // The lower 16 bits of the identifier are zero, leaving room for the button number that key
    // codes add.
    EXPECT_EQ(pad->id, 0x06C3u << 16);
    // One more than the 15 buttons of the virtual pad: the count is that of the bits in an XInput
    // button word, not of SDL's buttons.
    EXPECT_EQ(pad->button_count, 16);
    EXPECT_EQ(pad->axis_count, 6);
    finish_axis_names(&w);
    std::vector<std::string> want;
    for (int i = 0; i < 6; i++)
        want.push_back("XInputGamepad0 axis " + std::to_string(i));
    EXPECT_EQ(axis_names(), want);
    // Searching with the closing bracket of the log prefix ties the match to the start of a
    // message, so the same words inside a longer one do not count.
    std::string text = logged();
    EXPECT_NE(text.find("] XInput roll call...\n"), std::string::npos);
    EXPECT_NE(text.find("] XInputGamepad0 found\n"), std::string::npos);
    EXPECT_NE(text.find("] End of XInput roll call\n"), std::string::npos);
}

TEST_F(Drivers, PadButtonAQueuesBit12PressedThenReleased)
{
    SDL_Joystick* j = attach_pad();
    ASSERT_EQ(open_xinput_devices(&w), 1);
    uint32_t code = 0;
    ASSERT_EQ(key_from_name(&w, "XInputGamepad0 button 12", &code), 1);
    EXPECT_EQ(code, 0x06C3u * 65536 + 12);

    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
    std::vector<event> pressed = take_events();
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].code, code);
    EXPECT_EQ(pressed[0].pressed, 1);
    EXPECT_TRUE(take_events().empty()); // no change, no event

    // Both changes fall between two polls. The d-pad event comes first although A was let go
    // before it, because the button word is compared from bit 0 upwards and the order of the
    // changes is not known.
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 0);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
    std::vector<event> changed = take_events();
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].code, (0x06C3u << 16) | 0); // bits in order: d-pad up
    EXPECT_EQ(changed[0].pressed, 1);
    EXPECT_EQ(changed[1].code, code);
    EXPECT_EQ(changed[1].pressed, 0);
    EXPECT_EQ(key_name(&w, code), std::string("XInputGamepad0 button 12"));
}

// The first two fields are what is done to the SDL pad, the last two the XInput axis that must
// move and its reading. Numbers run left x, left y, right x, right y, left trigger, right trigger.
struct pad_axis_case {
    SDL_GameControllerAxis sdl_axis;
    int16_t sdl_value;
    int axis;
    // The trigger readings fit a byte b spread over 15 bits as b * 128 + b / 2. Fully pressed, 255
    // gives 32640 + 127 = 32767; half way, 127 gives 16256 + 63 = 16319; released gives 0.
    int32_t value;
};

class PadAxes : public Drivers, public ::testing::WithParamInterface<pad_axis_case> {};

TEST_P(PadAxes, ReadOnXInputScales)
{
    SDL_Joystick* j = attach_pad();
    ASSERT_EQ(open_xinput_devices(&w), 1);
    const pad_axis_case& c = GetParam();
    SDL_JoystickSetVirtualAxis(j, c.sdl_axis, c.sdl_value);
    std::string name = "XInputGamepad0.axis[" + std::to_string(c.axis) + "]";
    EXPECT_EQ(read_axis(name.c_str()), c.value);
}

// SDL counts a stick's y downwards and XInput upwards, so y changes sign: 1000 reads as -1000. The
// ends need care. Minus -32768 is 32768, too large for 16 bits, so it must stop at 32767. Full
// down, 32767, must reach -32768 and not just -32767. The x axes pass unchanged.
INSTANTIATE_TEST_SUITE_P(Drivers, PadAxes, ::testing::Values(
    pad_axis_case{SDL_CONTROLLER_AXIS_LEFTX, -32768, 0, -32768},
    pad_axis_case{SDL_CONTROLLER_AXIS_LEFTX, 32767, 0, 32767},
    pad_axis_case{SDL_CONTROLLER_AXIS_LEFTY, -32768, 1, 32767}, // pushed up
    pad_axis_case{SDL_CONTROLLER_AXIS_LEFTY, 1000, 1, -1000},
    pad_axis_case{SDL_CONTROLLER_AXIS_RIGHTX, 0, 2, 0},
    pad_axis_case{SDL_CONTROLLER_AXIS_RIGHTY, 32767, 3, -32768}, // full down
    pad_axis_case{SDL_CONTROLLER_AXIS_LEFTY, 32767, 1, -32768},
    pad_axis_case{SDL_CONTROLLER_AXIS_LEFTY, -32767, 1, 32767},
    // A virtual pad's trigger spans the joystick axis's whole range.
    pad_axis_case{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 4, 32767},
    pad_axis_case{SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768, 4, 0},
    pad_axis_case{SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0, 5, 127 * 128 + 63}),
    [](const auto& info) {
        // Axis and value together are different for each row, which GoogleTest requires of the
        // names.
        return case_name("%s_%d", SDL_GameControllerGetStringForAxis(info.param.sdl_axis), info.param.sdl_value);
    });

TEST_F(Drivers, PadThatHasGoneReadsReleasedAndCentred)
{
    SDL_Joystick* j = attach_pad();
    ASSERT_EQ(open_xinput_devices(&w), 1);
    uint32_t code = 0;
    ASSERT_EQ(key_from_name(&w, "XInputGamepad0 button 13", &code), 1);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 1);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 20000);
    // Only the button counts here: moving a stick queues no event.
    ASSERT_EQ(take_events().size(), 1u);
    SDL_JoystickDetachVirtual(0);
    // The button was still held when the pad went. The driver must report its release, or the
    // program would see it held for good.
    std::vector<event> gone = take_events();
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].code, code);
    EXPECT_EQ(gone[0].pressed, 0);
    EXPECT_EQ(read_axis("XInputGamepad0 axis 0"), 0);
}

TEST_F(Drivers, APadPluggedBackInWorksAgainUnderItsOldName)
{
    attach_pad();
    ASSERT_EQ(open_xinput_devices(&w), 1);
    // A binding made on the pad: an axis held open and a button by name.
    axis_handle* stick = axis_open(&w, "XInputGamepad0.axis[0]");
    ASSERT_NE(stick, nullptr);
    uint32_t code = 0;
    ASSERT_EQ(key_from_name(&w, "XInputGamepad0 button 12", &code), 1);
    SDL_JoystickDetachVirtual(0);
    // This reading is also where the driver can notice the loss before a new pad appears.
    EXPECT_EQ(axis_read(stick), 0);
    SDL_Joystick* again = attach_pad();
    // The handle opened before the unplugging is used again, so it has to lead to the slot and not
    // to the SDL joystick that has gone.
    SDL_JoystickSetVirtualAxis(again, SDL_CONTROLLER_AXIS_LEFTX, -20000);
    EXPECT_EQ(axis_read(stick), -20000);
    // Throws away anything queued by the reconnection, so the press below is the only event
    // counted.
    take_events();
    SDL_JoystickSetVirtualButton(again, SDL_CONTROLLER_BUTTON_A, 1);
    std::vector<event> pressed = take_events();
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].code, code);
    EXPECT_NE(logged().find("XInputGamepad0 reconnected"), std::string::npos);
    axis_close(stick);
}

TEST_F(Drivers, APadPluggedBackInWorksAgain)
{
    SDL_Joystick* j = attach_pad();
    ASSERT_EQ(open_xinput_devices(&w), 1);
    uint32_t a = 0;
    ASSERT_EQ(key_from_name(&w, "XInputGamepad0 button 12", &a), 1);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
    ASSERT_EQ(take_events().size(), 1u);
    SDL_JoystickDetachVirtual(0);
    ASSERT_EQ(take_events().size(), 1u); // the release
    j = attach_pad();
    // The button is pressed before the first poll after the reconnection, so one poll has to find
    // the pad and report the press as well.
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 20000);
    std::vector<event> back = take_events();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].code, a);
    EXPECT_EQ(back[0].pressed, 1);
    EXPECT_EQ(read_axis("XInputGamepad0 axis 0"), 20000);
    EXPECT_NE(logged().find("XInputGamepad0 reconnected\n"), std::string::npos);
}

TEST_F(Drivers, ASecondPadIsNotTakenByTheSlotOfTheFirst)
{
    SDL_Joystick* first = attach_pad();
    SDL_Joystick* second = attach_pad();
    ASSERT_EQ(open_xinput_devices(&w), 1);
    // The two pads get different values, so a slot reading the wrong pad shows.
    SDL_JoystickSetVirtualAxis(second, SDL_CONTROLLER_AXIS_LEFTX, 1234);
    SDL_JoystickSetVirtualAxis(first, SDL_CONTROLLER_AXIS_LEFTX, 999);
    EXPECT_EQ(read_axis("XInputGamepad0 axis 0"), 999);
    EXPECT_EQ(read_axis("XInputGamepad1 axis 0"), 1234);
    // Removes the first pad, which moves the second from device index 1 to 0. A slot that went by
    // the index alone would now hand 1234 to XInputGamepad0.
    SDL_JoystickDetachVirtual(0);
    // Slot 0 has nothing to take: the pad still plugged in stays slot 1's.
    EXPECT_EQ(read_axis("XInputGamepad0 axis 0"), 0);
    EXPECT_EQ(read_axis("XInputGamepad1 axis 0"), 1234);
}

TEST_F(Drivers, TheGuideButtonSetsNoBit)
{
    SDL_Joystick* j = attach_pad();
    ASSERT_EQ(open_xinput_devices(&w), 1);
    // The standard XInput button word has no bit for this button, so a press must disappear
    // without an event.
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_GUIDE, 1);
    EXPECT_TRUE(take_events().empty());
}

TEST_F(Drivers, AtMostFourPadsInDeviceOrder)
{
    // One more pad than XInput's four slots; the fifth must be left out and the roll call still
    // succeed.
    for (int i = 0; i < 5; i++)
        attach_pad();
    ASSERT_EQ(open_xinput_devices(&w), 1);
    std::vector<std::string> want = {"XInputGamepad0", "XInputGamepad1", "XInputGamepad2", "XInputGamepad3"};
    EXPECT_EQ(device_names(), want);
}

TEST_F(Drivers, XInputOffListsPadsAsDirectInputDevices)
{
    options("[xinput:no]");
    attach_pad();
    EXPECT_EQ(open_xinput_devices(&w), 0);
    // With XInput off the pad is no longer held back for it, and DirectInput lists it as an
    // ordinary joystick under its own name without the space.
    ASSERT_EQ(open_dinput_devices(&w), 1);
    std::vector<std::string> want = {"VirtualController"};
    EXPECT_EQ(device_names(), want);
    std::string text = logged();
    EXPECT_NE(text.find("] XInput disabled\n"), std::string::npos);
    EXPECT_EQ(text.find("Ignoring XInput device"), std::string::npos);
}

TEST_F(Drivers, DirectInputReadsTheXInputOptionOncePerRollCall)
{
    options("[xinput:maybe]"); // unrecognised: the default, on
    attach_pad();
    attach_pad();
    attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 2, "Stick");
    ASSERT_EQ(open_dinput_devices(&w), 1);
    std::vector<std::string> want = {"Stick"};
    EXPECT_EQ(device_names(), want);
    std::string text = logged();
    // Three joysticks are gone through, so reading the option for each one would log the warning
    // three times.
    EXPECT_EQ(count_of(text, "] unrecognized setting for xinput\n"), 1) << text;
    EXPECT_EQ(count_of(text, "] Ignoring XInput device\n"), 2);
}

TEST_F(Drivers, XInputOnLeavesPadsOutOfDirectInput)
{
    attach_pad();
    attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 4, "Acme Pro.Stick 2");
    ASSERT_EQ(open_dinput_devices(&w), 1);
    std::vector<std::string> want = {"AcmeProStick2"};
    // Spaces and dots are taken out of the name. A dot would end the device part of a name such as
    // AcmeProStick2.axis[0] too early.
    EXPECT_EQ(device_names(), want);
    std::string text = logged();
    EXPECT_NE(text.find("] Virtual Controller (Virtual Controller)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("] Ignoring XInput device\n"), std::string::npos);
    EXPECT_NE(text.find("] 3 axes, 4 keys\n"), std::string::npos);
    // Axes count from 0, so 2 is the last of the three.
    EXPECT_NE(text.find("] axis 2 is absolute\n"), std::string::npos);
    EXPECT_NE(text.find("] Adding axis \"AcmeProStick2 axis 2\"\n"), std::string::npos);
}

TEST_F(Drivers, DirectInputOffListsNothing)
{
    options("[dinput:off]");
    attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 2);
    EXPECT_EQ(open_dinput_devices(&w), 0);
    EXPECT_EQ(w.devices, nullptr);
    EXPECT_NE(logged().find("] DirectInput disabled\n"), std::string::npos);
}

TEST_F(Drivers, IdenticalJoysticksGetNumberedNames)
{
    attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 2, "Twin Stick");
    attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 2, "Twin Stick");
    attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 2, "Twin Stick");
    ASSERT_EQ(open_dinput_devices(&w), 1);
    std::vector<std::string> want = {"TwinStick", "TwinStick#2", "TwinStick#3"};
    EXPECT_EQ(device_names(), want);
    uint32_t code = 0;
    ASSERT_EQ(key_from_name(&w, "TwinStick#2 button 1", &code), 1);
    // The mask cuts the button number off the code. The rest must be the second stick's own
    // identifier, or button 1 of the three twins could not be told apart.
    EXPECT_EQ(code & device_id_mask, device("TwinStick#2")->id);
}

// Names are read back through "%63[^.]" and stored one to a line, so a
// device name keeps no control characters and stays short enough to read.
TEST_F(Drivers, LongAndOddNamesStayReadable)
{
    // Names are cut to 58 characters, five short of the 63 that can be read back. With #2 the
    // second one has 60 and still fits.
    std::string long_name(100, 'L');
    attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 1, 1, long_name.c_str());
    attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 1, 1, long_name.c_str());
    attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 1, 1, "Tab\tNew\nLine");
    ASSERT_EQ(open_dinput_devices(&w), 1);
    std::vector<std::string> names = device_names();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], std::string(58, 'L'));
    EXPECT_EQ(names[1], std::string(58, 'L') + "#2");
    EXPECT_EQ(names[2], "TabNewLine");
    // Each name is looked up again both as an axis and as a button, since the two forms are
    // written differently and both have to find the device.
    for (const std::string& name : names) {
        std::string axis = name + ".axis[0]";
        axis_handle* h = axis_open(&w, axis.c_str());
        EXPECT_NE(h, nullptr) << axis;
        if (h)
            axis_close(h);
        uint32_t code = 0;
        std::string button = name + " button 0";
        EXPECT_EQ(key_from_name(&w, button.c_str(), &code), 1) << button;
    }
}

TEST_F(Drivers, ManyAxesAreCutTo100WithOneWarning)
{
    attach(SDL_JOYSTICK_TYPE_THROTTLE, 120, 2, "Big Panel");
    ASSERT_EQ(open_dinput_devices(&w), 1);
    input_device* d = device("BigPanel");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->axis_count, 100);
    // Valid axes are 0 to 99, so 100 is the first one refused.
    EXPECT_EQ(axis_open(&w, "BigPanel.axis[100]"), nullptr);
    std::string text = logged();
    EXPECT_EQ(count_of(text, "Wow! This thing has a lot of axes!\n"), 1);
    EXPECT_NE(text.find("Axis count (120) doesn't match actual number of axes (100)\n"), std::string::npos);
}

TEST_F(Drivers, JoystickButtonsAndAxesBeyondTheLowByte)
{
    SDL_Joystick* j = attach(SDL_JOYSTICK_TYPE_THROTTLE, 2, 320, "Cockpit");
    ASSERT_EQ(open_dinput_devices(&w), 1);
    uint32_t low = 0, high = 0;
    // 300 is 256 + 44, so the two buttons share their low byte. A code that kept only 8 bits of
    // the button number would make them the same.
    ASSERT_EQ(key_from_name(&w, "Cockpit button 44", &low), 1);
    ASSERT_EQ(key_from_name(&w, "Cockpit.key[300]", &high), 1);
    EXPECT_NE(low, high);
    EXPECT_EQ(key_name(&w, high), std::string("Cockpit button 300"));

    // SDL 2 numbers joystick buttons in 8 bits, so only buttons below 256
    // can be driven here.
    uint32_t button_200 = 0;
    ASSERT_EQ(key_from_name(&w, "Cockpit button 200", &button_200), 1);
    SDL_JoystickSetVirtualButton(j, 200, 1);
    SDL_JoystickSetVirtualAxis(j, 1, -32768);
    std::vector<event> got = take_events();
    // The axis moved as well, but only the button queues an event.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, button_200);
    EXPECT_EQ(got[0].pressed, 1);
    // The lowest SDL value is cut to -32767, so both sides reach equally far; a pad's x axis in
    // contrast goes down to -32768.
    EXPECT_EQ(read_axis("Cockpit axis 1"), -32767); // range -32767..32767
    SDL_JoystickSetVirtualAxis(j, 0, 12345);
    EXPECT_EQ(read_axis("Cockpit axis 0"), 12345);
    EXPECT_EQ(read_axis("Cockpit axis 0"), 12345); // absolute: not reset
}

TEST_F(Drivers, JoystickAliasesName1And2)
{
    // The space is dropped, and the aliases for joystick a look for a device called Joystick1.
    SDL_Joystick* j = attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 2, "Joystick 1");
    ASSERT_EQ(open_dinput_devices(&w), 1);
    SDL_JoystickSetVirtualAxis(j, 1, 777);
    EXPECT_EQ(read_axis("joystick-a-y"), 777);
    uint32_t code = 0;
    ASSERT_EQ(key_from_name(&w, "joystick-a-2", &code), 1);
    // Alias buttons count from 1 and device buttons from 0, so joystick-a-2 is button 1.
    EXPECT_EQ(code, device("Joystick1")->id | 1);
    // No second joystick is attached, so its alias leads to no device and the open fails.
    EXPECT_EQ(axis_open(&w, "joystick-b-x"), nullptr);
}

TEST_F(Drivers, CursorReadsTheMouseInTheWindow)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("t", 0, 0, 320, 200, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // Set before any reading, because cursor positions are relative to this window.
    w.sdl_window_id = SDL_GetWindowID(window);
    ASSERT_EQ(open_cursor_device(&w), 1);
    SDL_WarpMouseInWindow(window, 100, 50);
    EXPECT_EQ(read_axis("cursor-x"), 100);
    EXPECT_EQ(read_axis("cursor-y"), 50);
    EXPECT_EQ(read_axis("cursor axis 1"), 50);
    EXPECT_EQ(device("cursor")->id, 0x5B44u << 16);
    // Done while the window and the video part still exist, instead of leaving it to TearDown.
    close_devices(&w);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int g_mouse_dx = 0, g_mouse_dy = 0;
uint32_t g_mouse_buttons = 0;

// The driver takes a plain function pointer, so the test passes its values in through the globals
// above.
void fake_mouse(int* dx, int* dy, uint32_t* buttons)
{
    *dx = g_mouse_dx;
    *dy = g_mouse_dy;
    *buttons = g_mouse_buttons;
    g_mouse_dx = g_mouse_dy = 0; // motion is handed out once
}

TEST_F(Drivers, SystemMouseIsARelativeDeviceWhenAllDevicesAreListed)
{
    // By default only sticks are listed; this option lets the system mouse in.
    options("[dinputsticksonly:off]");
    dinput_set_mouse_source(fake_mouse);
    g_mouse_buttons = 0;
    ASSERT_EQ(open_dinput_devices(&w), 1);
    finish_axis_names(&w);
    input_device* mouse = device("Mouse");
    ASSERT_NE(mouse, nullptr);
    EXPECT_EQ(mouse->axis_count, 2);
    EXPECT_EQ(mouse->button_count, 5);
    EXPECT_TRUE(axis_names().empty()); // relative axes get no names

    axis_handle* x = axis_open(&w, "mouse-x");
    axis_handle* y = axis_open(&w, "mouse-y");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    // Each poll hands over both axes, so reading x takes y's 5 as well and has to store it. The
    // next poll adds -3, giving 2 for y, and stores 5 for x. Reading x returns that 5, and the
    // last reading finds nothing new.
    g_mouse_dx = 20, g_mouse_dy = 5;
    EXPECT_EQ(axis_read(x), 20); // y's motion is kept for y
    g_mouse_dx = 5, g_mouse_dy = -3;
    EXPECT_EQ(axis_read(y), 2);
    EXPECT_EQ(axis_read(x), 5);
    EXPECT_EQ(axis_read(x), 0); // reset once read
    axis_close(x);
    axis_close(y);

    uint32_t left = 0, right = 0;
    ASSERT_EQ(key_from_name(&w, "mouse-left", &left), 1);
    ASSERT_EQ(key_from_name(&w, "mouse-right", &right), 1);
    // Only the right button's bit is set, so an event for the left one would make the count wrong.
    g_mouse_buttons = SDL_BUTTON_RMASK;
    std::vector<event> got = take_events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, right);
    EXPECT_EQ(got[0].pressed, 1);
    // Takes fake_mouse out again, so tests that run later do not read these globals.
    dinput_set_mouse_source(nullptr);

    std::string text = logged();
    EXPECT_NE(text.find("] Mouse (Mouse)\n"), std::string::npos);
    EXPECT_NE(text.find("] axis 1 is relative\n"), std::string::npos);
    EXPECT_EQ(text.find("Adding axis"), std::string::npos);
}

TEST_F(Drivers, WindowOpenRunsTheRollCallsAndCloseDestroysEverything)
{
    attach_pad();
    attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 3, "Wheel");
    input_open_devices(&w);
    // The order shows the sequence of the steps: DirectInput, then XInput, then the cursor. The
    // pad appears once, as DirectInput leaves it to XInput.
    std::vector<std::string> want_devices = {"Wheel", "XInputGamepad0", "cursor"};
    EXPECT_EQ(device_names(), want_devices);
    std::vector<std::string> want_axes = {"Wheel axis 0", "Wheel axis 1"};
    for (int i = 0; i < 6; i++)
        want_axes.push_back("XInputGamepad0 axis " + std::to_string(i));
    // The cursor is in the device list, but its axes are not among the names.
    EXPECT_EQ(axis_names(), want_axes);
    uint32_t code = 0;
    ASSERT_EQ(key_from_name(&w, "cursor-middle", &code), 1);
    // Mouse buttons have fixed codes of their own, so the alias does not yield the cursor's device
    // identifier.
    EXPECT_EQ(code, mouse_middle_code);
    axis_handle* open_axis = axis_open(&w, "cursor-y");
    EXPECT_NE(open_axis, nullptr);

    input_close_devices(&w); // closes the open cursor axis too
    // Closing the devices has already closed this axis, so axis_close is not called on it; only
    // the memory of the handle is left for its holder to free.
    free(open_axis);
    EXPECT_EQ(w.devices, nullptr);
    // The list of names is empty after closing but still ends with its null pointer, so it can be
    // walked without a check.
    EXPECT_EQ(get_axis_names(&w)[0], nullptr);
    std::string text = logged();
    size_t created = text.find("] Creating DirectInput object\n");
    size_t dinput = text.find("DirectInput roll call...");
    size_t xinput = text.find("XInput roll call...\n");
    ASSERT_NE(created, std::string::npos);
    ASSERT_NE(dinput, std::string::npos);
    ASSERT_NE(xinput, std::string::npos);
    // The DirectInput object has to exist before its roll call, and that roll call comes before
    // the one for XInput.
    EXPECT_LT(created, dinput);
    EXPECT_LT(dinput, xinput);
    EXPECT_NE(text.find("] Closing input devices\n"), std::string::npos);
    EXPECT_NE(text.find("] Killing Wheel\n"), std::string::npos);
}

} // namespace

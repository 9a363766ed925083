// The module against a model of itself: a few lines that say what it must do, driven together
// with the real module by a seeded stream of host calls. After every call both must agree on
// the result and on every interaction, lookups included. A failure names its seed and step;
// POKORAN_MODEL_SEED=N replays one seed, POKORAN_MODEL_STEPS=N sets the length.
#include "module_test.h"

#include <stdint.h>
#include <stdlib.h>

#include <deque>
#include <sstream>

namespace {

// What the module does, as a state machine: one kept handle, and the interactions each call
// must produce, given the host's windows as they are at the time of the call. Its entries name
// windows by handle, compared as well; the check gives them the roles the host knows them by.
struct Model {
    HWND kept = nullptr;

    struct World {
        HWND record_window;
        bool can_register; // host_functions and its slot 68 are both there
        HWND playback;     // the open playback window, or null
    };

    HWND FindPlaybackWindow(const World &world, Sequence &out)
    {
        if (world.record_window != nullptr && kept == nullptr) {
            kept = world.playback;
            out.push_back(WithHandle(LookupFound(Role::Unnamed), world.playback));
        }
        return kept;
    }

    int Init(const World &world, Sequence &out)
    {
        FindPlaybackWindow(world, out);
        if (world.can_register) {
            const HWND window = world.record_window;
            out.push_back(WithHandle(Registered(editor::PLAY_PAUSE, Role::Unnamed), window));
            out.push_back(WithHandle(Registered(editor::STOP, Role::Unnamed), window));
        }
        return 1;
    }

    int Message(const World &world, HWND window, UINT message, WPARAM wparam, Sequence &out)
    {
        if (message == editor::MSG_WINDOW_STATE) {
            out.push_back(WithHandle(Hidden(Role::Unnamed), window));
        } else if (message == editor::MSG_MENU_COMMAND) {
            const HWND target = FindPlaybackWindow(world, out);
            const int id = static_cast<int>(wparam & 0xFFFF);
            for (const editor::Command *command : {&editor::PLAY_PAUSE, &editor::STOP}) {
                if (target == nullptr || id != command->id)
                    continue;
                // A kept handle whose window has closed takes the message nowhere.
                const Receipt received =
                    target == world.playback ? Receipt::SameThread : Receipt::NotSeen;
                out.push_back(
                    WithHandle(CommandSent(Role::Unnamed, command->playback, received), target));
            }
        }
        return 0;
    }
};

// A small, fixed pseudo-random generator: the same seed gives the same stream everywhere.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 16);
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
};

UINT AnyMessage(Random &random)
{
    switch (random.Below(8)) {
    case 0: return editor::MSG_WINDOW_STATE;
    case 1:
    case 2: return editor::MSG_MENU_COMMAND;
    case 3: return editor::MSG_WINDOW_STATE + random.Below(9) - 4; // the neighbours
    case 4: return editor::MSG_MENU_COMMAND + random.Below(9) - 4;
    case 5:
        return (random.Below(2) ? editor::MSG_WINDOW_STATE : editor::MSG_MENU_COMMAND) |
               ((1 + random.Below(0xFFFF)) << 16);
    case 6: return random.Below(2) ? WM_COMMAND : 0;
    default: return random.Next();
    }
}

WPARAM AnyFirstParameter(Random &random)
{
    const WPARAM play_pause = editor::PLAY_PAUSE.id, stop = editor::STOP.id;
    const WPARAM ids[] = {play_pause, stop, stop + 1, play_pause - 1, 0, 0xFFFF};
    const WPARAM low = random.Below(4) ? ids[random.Below(6)] : random.Below(0x10000);
    const WPARAM high = random.Below(2) ? 0 : random.Below(0x10000) << 16;
    return high | low;
}

std::string Lines(const std::deque<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += "\n    " + line;
    return text;
}

class ModelCheck : public ModuleTest {
protected:
    // Runs `steps` calls from `seed`; stops at the first disagreement and reports it.
    void Run(uint64_t seed, int steps)
    {
        Random random(seed);
        Model model;
        bool can_register = true;
        std::deque<std::string> trail; // the last steps, for the report

        for (int step = 0; step < steps; ++step) {
            const Model::World world{host.RecordWindow(), can_register, host.PlaybackWindow()};
            Sequence expected;
            std::string call;
            int result = 0, expected_result = 0;

            const uint32_t pick = random.Below(100);
            if (pick < 8) {
                call = "FilterInit";
                result = host.Init();
                expected_result = model.Init(world, expected);
            } else if (pick < 72) {
                static const Role roles[] = {Role::Filter, Role::Filter, Role::Other, Role::None};
                static const char *const names[] = {"filter", "filter", "other", "null"};
                const uint32_t which = random.Below(4);
                const HWND window = host.WindowOf(roles[which]);
                const UINT message = AnyMessage(random);
                const WPARAM wparam = AnyFirstParameter(random);
                const LPARAM lparam = static_cast<LPARAM>(random.Next());
                std::ostringstream text;
                text << "FilterWndProc(" << names[which] << ", " << message << ", 0x"
                     << std::hex << wparam << ", 0x" << lparam << ")";
                call = text.str();
                result = host.Message(window, message, wparam, lparam);
                expected_result = model.Message(world, window, message, wparam, expected);
                ShowWindow(host.FilterWindow(), SW_SHOWNOACTIVATE); // back for the next hide
                ShowWindow(host.WindowOf(Role::Other), SW_SHOWNOACTIVATE);
            } else if (pick < 80) {
                host.SetRecordWindow(host.RecordWindow() ? nullptr : host.FilterWindow());
                call = host.RecordWindow() ? "record gets its window" : "record loses its window";
            } else if (pick < 84) {
                can_register = !can_register;
                host.RestoreHostFunctions();
                if (can_register) {
                    call = "host functions back";
                } else if (random.Below(2)) {
                    host.SetRecordHostFunctions(nullptr);
                    call = "record loses its host functions";
                } else {
                    host.functions[editor::SLOT_REGISTER_MENU_ITEM] = nullptr;
                    call = "the registration's slot empty";
                }
            } else if (pick < 94) {
                if (host.PlaybackWindow() != nullptr) {
                    host.DestroyPlaybackWindow();
                    call = "playback window closes";
                } else {
                    ASSERT_NE(host.CreatePlaybackWindow(), nullptr);
                    call = "playback window opens";
                }
            } else {
                call = "reload";
                ASSERT_TRUE(host.Unload());
                ASSERT_TRUE(host.Load(ModulePath()));
                model.kept = nullptr;
            }
            trail.push_back(std::to_string(step) + ": " + call);
            if (trail.size() > 20)
                trail.pop_front();

            for (Interaction &entry : expected)
                entry.window = host.RoleOf(entry.handle);
            const std::string mismatch = Mismatch(host.TakeLog(), expected);
            if (result != expected_result || !mismatch.empty() || !host.Balanced()) {
                FAIL() << "seed " << seed << ", step " << step << ": " << call
                       << "\n  result " << result << ", the model's " << expected_result
                       << (mismatch.empty() ? "" : "\n  ") << mismatch
                       << "\n  the last calls:" << Lines(trail)
                       << (host.Balanced() ? "" : "\n  a call broke the cdecl contract");
            }
            host.StartAfresh();
        }
    }
};

TEST_F(ModelCheck, SeededStreamsOfHostCalls)
{
    int steps = 1500;
    if (const char *text = getenv("POKORAN_MODEL_STEPS"))
        steps = atoi(text);
    if (const char *text = getenv("POKORAN_MODEL_SEED")) {
        Run(strtoull(text, nullptr, 10), steps);
        return;
    }
    for (uint64_t seed : {1u, 2u, 3u, 20261221u}) {
        Run(seed, steps);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(host.Unload());
        ASSERT_TRUE(host.Load(ModulePath()));
        host.SetRecordWindow(host.FilterWindow());
        host.RestoreHostFunctions();
        host.DestroyPlaybackWindow();
        host.TakeLog();
    }
}

} // namespace

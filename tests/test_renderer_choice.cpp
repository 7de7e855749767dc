/*
 * Checks each stage between asking for an accelerated renderer and having one to draw with. Small
 * functions play the child process: each gets a descriptor to write to, then answers, exits,
 * crashes or hangs. probe_in_child turns that into a ProbeAnswer, and choice_after_probe turns the
 * answer into a renderer kind and a printable reason. Further tests drive choose_renderer through
 * SDL's environment variables and hand choices straight to renderer_init, comparing the renderer
 * made and the line printed. SDL's video state belongs to the whole process, so the tests that
 * start it also see it shut down.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktop/renderer_probe.hpp"
#include "platform/renderingmanager.hpp"
#include "support/environment.hpp"
#include "support/headless.hpp"

// Which renderer the window gets: the child process that asks SDL for its accelerated
// renderer, what each way it can end means, and the software renderer the window gets
// whenever the accelerated one is not to be had.

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

const char *const LLVMPIPE = "llvmpipe (LLVM 15.0.6, 256 bits)";
// Holds "LLVM" just as the software name above does, so a check that looked for that word alone
// would wrongly send this driver to the software renderer.
const char *const REAL_GPU = "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)";

void answers_llvmpipe(int fd) {
    write_probe_answer(fd, PROBE_RENDERER, LLVMPIPE);
}
void answers_a_real_driver(int fd) {
    write_probe_answer(fd, PROBE_RENDERER, REAL_GPU);
}
void finds_no_renderer(int fd) {
    write_probe_answer(fd, PROBE_NO_RENDERER, "GLX is not supported");
}
void finds_no_display(int fd) {
    write_probe_answer(fd, PROBE_NO_DISPLAY, "");
}
// As Xlib's error handler does on an X error.
void exits_without_answer(int) {
    // _exit skips the exit handlers and stdio flushing inherited from the test process. The status
    // 1 comes back as the case's code.
    _exit(1);
}
void crashes(int) {
    signal(SIGSEGV, SIG_DFL); // a sanitizer's handler would turn it into an exit
    raise(SIGSEGV);
}
void hangs(int) {
    // pause() returns after a handled signal, so the loop is what keeps the child from ever ending
    // by itself.
    for (;;)
        pause();
}
// As a driver that hangs when OpenGL is loaded: the display answered first.
void connects_then_hangs(int fd) {
    say_display_answered(fd);
    hangs(fd);
}
void connects_late_then_hangs(int fd) {
    // 400 ms is past the 300 ms answer limit of its case but well within the display limit. The
    // end must still be PROBE_TIMED_OUT, not PROBE_DISPLAY_SILENT, because the display did answer.
    usleep(400 * 1000);
    connects_then_hangs(fd);
}
void connects_then_answers_llvmpipe(int fd) {
    say_display_answered(fd);
    answers_llvmpipe(fd);
}
void connects_then_exits(int fd) {
    // Returning with only the display's notice written is no answer: the case expects PROBE_EXITED
    // with code 0.
    say_display_answered(fd);
}
void answers_then_never_ends(int fd) {
    // The answer alone must settle the probe. If the parent waited for the child's end instead,
    // this case would run into its 300 ms limits.
    answers_a_real_driver(fd);
    hangs(fd);
}
// Far more than the pipe holds: the child must not block on it, nor the game keep it.
void answers_at_great_length(int fd) {
    write_probe_answer(fd, PROBE_RENDERER, "Mesa ");
    std::string block(4096, 'x');
    // 64 blocks of 4096 bytes make 262144 bytes after the opening "Mesa ". The parent keeps only
    // what fits its text field: 5 characters, then sizeof text - 6 of 'x', then the terminating
    // zero.
    for (int i = 0; i < 64; ++i)
        if (write(fd, block.data(), block.size()) < 0)
            return;
}
void answers_in_no_known_way(int fd) {
    // Five bytes that begin with none of the known answers. The parent must treat them as no
    // answer at all, so the child's plain exit decides the result.
    if (write(fd, "?what", 5) < 0)
        return;
}
// Only the child's three answers are written; the parent's findings are not answers.
void writes_a_finding(int fd) {
    write_probe_answer(fd, PROBE_TIMED_OUT, "x");
}
void prints_then_answers(int fd) {
    printf("from the probe\n");
    // A captured stdout is a file, where a newline does not flush. Without this the text could
    // stay in the buffer and the test would pass with nothing ever printed. stderr is unbuffered
    // and needs no flush.
    fflush(stdout);
    fprintf(stderr, "X Error of failed request\n");
    answers_llvmpipe(fd);
}

struct ProbeCase {
    const char *name;
    ProbeQuestion question;
    // How long the child may go without a sign of the display. A full answer counts as such a sign
    // even when the display's notice was never sent, as in "answers, then never ends".
    int display_limit_ms;
    // How long the answer itself may take. It does not cut the display's limit short: with 300 and
    // 100 and a silent display, the end is still PROBE_DISPLAY_SILENT with code 300.
    int time_limit_ms;
    ProbeEnd end;
    // Its meaning follows the end: the exit status for PROBE_EXITED, the signal's number for
    // PROBE_CRASHED, the limit in milliseconds that ran out for the two timeouts, and 0 where an
    // answer came.
    int code;
    std::string text;
    RendererKind kind;
    // Empty exactly where the accelerated renderer is chosen, since then there is nothing to
    // explain to the player.
    std::string reason;
};

// The time limit is short where the child never answers; every other child ends long before.
const int ENOUGH = 30000;

TEST(RendererProbe, EachWayTheChildEndsGivesItsChoiceAndReason) {
    // The one outcome without any renderer: a software renderer needs the display too, so the
    // message says that the game quits.
    const std::string silent = "A kijelző nem válaszol: 300 ms alatt sem jött létre vele "
                               "kapcsolat, a játék kilép.";
    const ProbeCase cases[] = {
        {"llvmpipe", answers_llvmpipe, ENOUGH, ENOUGH, PROBE_RENDERER, 0, LLVMPIPE,
         RENDERER_SOFTWARE, LLVMPIPE},
        {"llvmpipe, the display's answer said first", connects_then_answers_llvmpipe, ENOUGH,
         ENOUGH, PROBE_RENDERER, 0, LLVMPIPE, RENDERER_SOFTWARE, LLVMPIPE},
        {"a real driver", answers_a_real_driver, ENOUGH, ENOUGH, PROBE_RENDERER, 0, REAL_GPU,
         RENDERER_ACCELERATED, ""},
        {"no accelerated renderer", finds_no_renderer, ENOUGH, ENOUGH, PROBE_NO_RENDERER, 0,
         "GLX is not supported", RENDERER_SOFTWARE,
         "nincs gyorsított megjelenítő: GLX is not supported"},
        {"no display", finds_no_display, ENOUGH, ENOUGH, PROBE_NO_DISPLAY, 0, "", RENDERER_SOFTWARE,
         "az OpenGL-próba nem talált kijelzőt"},
        {"exits without an answer", exits_without_answer, ENOUGH, ENOUGH, PROBE_EXITED, 1, "",
         RENDERER_SOFTWARE, "az OpenGL-próba válasz nélkül kilépett, kód: 1"},
        {"the display answers, then it exits without an answer", connects_then_exits, ENOUGH,
         ENOUGH, PROBE_EXITED, 0, "", RENDERER_SOFTWARE,
         "az OpenGL-próba válasz nélkül kilépett, kód: 0"},
        {"crashes", crashes, ENOUGH, ENOUGH, PROBE_CRASHED, SIGSEGV, "", RENDERER_SOFTWARE,
         std::string("az OpenGL-próba összeomlott: ") + strsignal(SIGSEGV)},
        // A frozen X server: the connection never gets its answer.
        {"the display never answers", hangs, 300, ENOUGH, PROBE_DISPLAY_SILENT, 300, "",
         RENDERER_NONE, silent},
        {"the display never answers, the answer's limit the shorter", hangs, 300, 100,
         PROBE_DISPLAY_SILENT, 300, "", RENDERER_NONE, silent},
        {"the display answers, then OpenGL hangs", connects_then_hangs, ENOUGH, 300,
         PROBE_TIMED_OUT, 300, "", RENDERER_SOFTWARE, "az OpenGL-próba 300 ms alatt nem válaszolt"},
        {"the display answers after the answer's limit", connects_late_then_hangs, ENOUGH, 300,
         PROBE_TIMED_OUT, 300, "", RENDERER_SOFTWARE, "az OpenGL-próba 300 ms alatt nem válaszolt"},
        {"answers, then never ends", answers_then_never_ends, 300, 300, PROBE_RENDERER, 0, REAL_GPU,
         RENDERER_ACCELERATED, ""},
        {"answers at great length", answers_at_great_length, ENOUGH, ENOUGH, PROBE_RENDERER, 0,
         "Mesa " + std::string(sizeof ProbeAnswer{}.text - 6, 'x'), RENDERER_ACCELERATED, ""},
        {"answers in no known way", answers_in_no_known_way, ENOUGH, ENOUGH, PROBE_EXITED, 0, "",
         RENDERER_SOFTWARE, "az OpenGL-próba válasz nélkül kilépett, kód: 0"},
        {"writes a finding", writes_a_finding, ENOUGH, ENOUGH, PROBE_EXITED, 0, "",
         RENDERER_SOFTWARE, "az OpenGL-próba válasz nélkül kilépett, kód: 0"},
    };
    for (const ProbeCase &c : cases) {
        SCOPED_TRACE(c.name);
        ProbeAnswer answer = probe_in_child(c.question, c.display_limit_ms, c.time_limit_ms);
        EXPECT_EQ(answer.end, c.end);
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(answer.text, c.text);
        RendererChoice choice = choice_after_probe(answer);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.reason, c.reason);
    }
}

TEST(RendererProbe, NoChildProcessIsSaidAsSuch) {
    // Built by hand, as a failed process start is hard to bring about in a test. Here the code is
    // an errno value, which the reason spells out through strerror.
    ProbeAnswer answer{PROBE_NOT_STARTED, EAGAIN, ""};
    RendererChoice choice = choice_after_probe(answer);
    EXPECT_EQ(choice.kind, RENDERER_SOFTWARE);
    EXPECT_EQ(choice.reason, std::string("az OpenGL-próba nem indult el: ") + strerror(EAGAIN));
}

TEST(RendererProbe, WhatTheChildPrintsIsNotTheGames) {
    // The capture redirects the file descriptors themselves, so it would also catch what a child
    // process writes to the ones it inherited.
    CaptureStdout();
    CaptureStderr();
    ProbeAnswer answer = probe_in_child(prints_then_answers, ENOUGH, ENOUGH);
    std::string out = GetCapturedStdout();
    std::string err = GetCapturedStderr();
    EXPECT_EQ(answer.end, PROBE_RENDERER);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

bool is_null_device(int fd) {
    struct stat info, null_device;
    // Compares device numbers, not paths, as a descriptor has no name to compare. st_rdev means
    // something only for device files, hence the S_ISCHR check. A closed descriptor fails fstat
    // and gives false.
    return fstat(fd, &info) == 0 && stat("/dev/null", &null_device) == 0 && S_ISCHR(info.st_mode) &&
           info.st_rdev == null_device.st_rdev;
}

// The child's surroundings as its answer: a crash there must leave no core file behind, and
// its output goes nowhere.
void tells_its_surroundings(int fd) {
    char text[64];
    // PR_GET_DUMPABLE gives 0 when a crash of the process would leave no core file. The expected
    // text is 28 characters, well within the buffer.
    snprintf(text, sizeof text, "dumpable %d, output %s %s", prctl(PR_GET_DUMPABLE),
             is_null_device(STDOUT_FILENO) ? "null" : "open",
             is_null_device(STDERR_FILENO) ? "null" : "open");
    write_probe_answer(fd, PROBE_RENDERER, text);
}

TEST(RendererProbe, TheChildLeavesNoCoreAndPrintsNowhere) {
    ProbeAnswer answer = probe_in_child(tells_its_surroundings, ENOUGH, ENOUGH);
    EXPECT_EQ(answer.end, PROBE_RENDERER);
    EXPECT_STREQ(answer.text, "dumpable 0, output null null");
}

// A named render driver wins over the video driver: "dummy" alone means software, but "dummy" with
// any render driver here gives RENDERER_ACCELERATED, even when that driver is "software". That
// kind therefore means SDL's ordinary way of making a renderer, not a promise of hardware.
TEST(ChooseRenderer, SdlsOwnSettingsDecideWithoutAProbe) {
    struct Case {
        const char *video_driver;
        const char *render_driver;
        RendererKind kind;
        const char *reason;
    };
    // Each without a display to probe: a probe would answer that it found none.
    const Case cases[] = {
        {"dummy", nullptr, RENDERER_SOFTWARE, "SDL videómeghajtó: dummy"},
        {"offscreen", nullptr, RENDERER_SOFTWARE, "SDL videómeghajtó: offscreen"},
        {"dummy", "opengl", RENDERER_ACCELERATED, ""},
        {"dummy", "software", RENDERER_ACCELERATED, ""},
    };
    for (const Case &c : cases) {
        // A null driver is shown as "-", because a std::string cannot be built from a null
        // pointer.
        SCOPED_TRACE(std::string(c.video_driver) + ", " +
                     (c.render_driver != nullptr ? c.render_driver : "-"));
        ScopedVariable video("SDL_VIDEODRIVER", c.video_driver);
        ScopedVariable render("SDL_RENDER_DRIVER", c.render_driver);
        RendererChoice choice = choose_renderer();
        EXPECT_EQ(choice.kind, c.kind);
        // Both sides are C strings here, so EXPECT_EQ would compare their addresses instead of
        // their text.
        EXPECT_STREQ(choice.reason, c.reason);
    }
}

std::string renderer_name(SDL_Renderer *renderer) {
    SDL_RendererInfo info;
    // The name is copied into the returned string. A failed query, as for a null renderer, gives
    // "", which matches no expected name and so fails the test cleanly.
    return SDL_GetRendererInfo(renderer, &info) == 0 ? info.name : "";
}

// Starts with the closing bracket because the reason before it varies: each printed line is the
// opening "(", the reason, then this.
const char *const SOFTWARE_LINE_END = "): a játék az SDL szoftveres megjelenítőjével rajzol.\n";

TEST(InitContext, AnAskedDummyDriverDrawsWithTheSoftwareRenderer) {
    use_headless_sdl();
    Context context{};
    CaptureStdout();
    int result = init_context(&context);
    // Taken before the first assertion that can leave the test. gtest allows one capture of stdout
    // at a time, so one left open would break the next test that starts its own.
    std::string printed = GetCapturedStdout();
    ASSERT_EQ(result, 0) << printed;
    EXPECT_EQ(renderer_name(context.renderer), "software");
    EXPECT_EQ(printed, std::string("Nincs grafikus gyorsítás (SDL videómeghajtó: dummy") +
                           SOFTWARE_LINE_END);
    // Drawn straight into the window's own framebuffer, not through an OpenGL texture.
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION), "0");
    cleanup_context(&context);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// The dummy driver has no accelerated renderer, as a desktop without OpenGL has none.
TEST(RendererInit, AWindowWithoutTheAcceleratedRendererGetsTheSoftwareOne) {
    struct Case {
        const char *render_driver;
    };
    const Case cases[] = {{nullptr}, {"opengl"}, {"opengles2"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.render_driver != nullptr ? c.render_driver : "SDL's first choice");
        use_headless_sdl();
        ScopedVariable render("SDL_RENDER_DRIVER", c.render_driver);
        Context context{};
        ASSERT_TRUE(ablak_init(&context));
        CaptureStdout();
        // The choice is handed over directly, since choose_renderer would pick software for the
        // dummy driver with no render driver set and the fallback inside renderer_init would not
        // be reached.
        bool made = renderer_init(&context, RendererChoice{RENDERER_ACCELERATED, ""});
        std::string printed = GetCapturedStdout();
        ASSERT_TRUE(made) << printed;
        EXPECT_EQ(renderer_name(context.renderer), "software");
        // rfind from position 0 tests for a prefix. Only the line's start and end are compared, as
        // SDL's own error text stands between them.
        EXPECT_EQ(printed.rfind("Nincs grafikus gyorsítás (a gyorsított megjelenítő nem jött "
                                "létre: ",
                                0),
                  0u)
            << printed;
        // The size is checked first: for a shorter line the unsigned subtraction would wrap round
        // and compare would throw.
        EXPECT_TRUE(printed.size() > strlen(SOFTWARE_LINE_END) &&
                    printed.compare(printed.size() - strlen(SOFTWARE_LINE_END), std::string::npos,
                                    SOFTWARE_LINE_END) == 0)
            << printed;
        cleanup_context(&context);
    }
}

TEST(RendererInit, TheChosenSoftwareRendererIsSaidWithItsReason) {
    use_headless_sdl();
    ScopedVariable render("SDL_RENDER_DRIVER", nullptr);
    Context context{};
    ASSERT_TRUE(ablak_init(&context));
    RendererChoice choice{RENDERER_SOFTWARE, ""};
    // The reason is a fixed array inside the choice, so it is filled by a bounded copy that always
    // ends in a zero.
    snprintf(choice.reason, sizeof choice.reason, "%s", LLVMPIPE);
    CaptureStdout();
    bool made = renderer_init(&context, choice);
    std::string printed = GetCapturedStdout();
    ASSERT_TRUE(made);
    EXPECT_EQ(renderer_name(context.renderer), "software");
    EXPECT_EQ(printed, std::string("Nincs grafikus gyorsítás (") + LLVMPIPE + SOFTWARE_LINE_END);
    cleanup_context(&context);
}

TEST(RendererInit, ARendererThatCannotBeMadeIsSaidAndShutsSdlDown) {
    use_headless_sdl();
    // SDL is started here by hand, so that finding it stopped at the end shows renderer_init did
    // that itself. No cleanup_context is called on this path.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    // No window: neither renderer can be made for it.
    Context context{};
    CaptureStdout();
    bool made = renderer_init(&context, RendererChoice{RENDERER_ACCELERATED, ""});
    std::string printed = GetCapturedStdout();
    EXPECT_FALSE(made);
    EXPECT_EQ(context.renderer, nullptr);
    EXPECT_EQ(printed.rfind("Az SDL Renderer létrehozása sikertelen volt! SDL_Error: ", 0), 0u)
        << printed;
    EXPECT_EQ(printed.back(), '\n');
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

} // namespace

namespace {

TEST(SoftwareRasteriser, NamedByMesasSoftwareDriversOnly) {
    struct Case {
        const char *gl_renderer;
        bool software;
    };
    // An empty name counts as no software rasteriser, and the hardware names include one that
    // mentions Mesa: being a Mesa driver is not enough.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gl_renderer);
        EXPECT_EQ(is_software_rasteriser(c.gl_renderer), c.software);
    }
}

} // namespace

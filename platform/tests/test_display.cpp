// Every swap of the test program goes through here, so that a test can read
// the frame back with the context that drew it.
#include "test_display.h"

#include <epoxy/gl.h>

#include <utility>

#include <dlfcn.h>

namespace
{
std::function<void(SDL_Window*, const Frame&)> g_watch;
}

void WatchSwaps(std::function<void(SDL_Window*, const Frame&)> watch)
{
    g_watch = std::move(watch);
}

// Bears the name of SDL's own function, so the program's calls arrive here; RTLD_NEXT finds the
// next definition, which does the real swap.
extern "C" void SDL_GL_SwapWindow(SDL_Window* window)
{
    using Swap = void (*)(SDL_Window*);
    static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    // Without this window's context current, the read would take another window's pixels or fail,
    // so such a swap passes through unwatched.
    if (g_watch && window && SDL_GL_GetCurrentWindow() == window)
    {
        Frame frame;
        SDL_GL_GetDrawableSize(window, &frame.width, &frame.height);
        frame.rgba.resize(static_cast<size_t>(frame.width) * frame.height * 4);
        GLint readFramebuffer = 0, packAlignment = 4;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        // The read buffer setting belongs to the bound framebuffer, so the window's own has to be
        // bound first.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<uint8_t> rows(frame.rgba.size());
        glReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
        const size_t row = static_cast<size_t>(frame.width) * 4;
        // GL returns the bottom row first; at height 480, output row 0 comes from row 479.
        for (int y = 0; y < frame.height; ++y)
            std::copy_n(&rows[(frame.height - 1 - y) * row], row, &frame.rgba[y * row]);
        auto watch = g_watch; // the watch may clear itself
        watch(window, frame);
    }
    // Swapped last, because the back buffer's contents are undefined afterwards.
    real(window);
}

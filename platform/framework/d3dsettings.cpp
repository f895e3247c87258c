// The "Direct3D Settings" dialog: a modal dialog drawn with GL inside the game
// window over the last frame. It offers the display modes found at start-up
// and the choice between a window and the full screen.
#include "../text/gl_overlay.h"
#include "../text/text_raster.h"
#include "../win32/internal/window_internal.h"
#include "d3dapp.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Rectangle in pixels, half open: with x = 10 and w = 20 it contains 10 to 29, so boxes that touch
// never both claim a click.
struct Box
{
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// Built on first use and kept for later dialogs. The attempt is made once even if it fails;
// callers then get null and must do without text.
const ivtext::GlyphAtlas* DialogFont()
{
    static ivtext::GlyphAtlas atlas;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        atlas.Build("Arial", 13, false);
    }
    return atlas.IsBuilt() ? &atlas : nullptr;
}

// Runs its own event loop until m_result leaves zero. Layout places the boxes, Draw paints them
// and Click tests against the same boxes, while the choice stays in m_windowed and m_selected
// until Run hands it back.
class SettingsDialog
{
public:
    SettingsDialog(HWND hWnd, const std::vector<D3DDISPLAYMODE>& modes, bool windowed, int modeIndex,
                   std::function<void()> renderScene)
        : m_hWnd(hWnd), m_modes(modes), m_windowed(windowed), m_selected(modeIndex),
          m_renderScene(std::move(renderScene))
    {}

    // True with OK, false with Cancel (or the window closing).
    bool Run(bool* windowed, int* modeIndex)
    {
        // The context must be current before the overlay creates its GL objects. On failure the
        // caller's two values stay untouched.
        if (!MakeWindowContextCurrent(m_hWnd) || !m_overlay.Create())
            return false;
        const ivtext::GlyphAtlas* font = DialogFont();
        if (font)
            m_fontTexture = m_overlay.CreateCoverageTexture(font->Width(), font->Height(), font->Pixels().data());
        // The snapshot comes first because its Layout call sets m_visibleRows, which EnsureVisible
        // needs to scroll to the initial mode.
        TakeSnapshot();
        EnsureVisible();
        while (m_result == 0)
        {
            Draw();
            SDL_Event e;
            // Waits at most 50 ms, so the dialog is repainted even without input. Once an event
            // arrives the rest of the queue is drained before the next Draw, so a burst of mouse
            // moves costs one repaint. Both loops stop as soon as a result is set.
            if (SDL_WaitEventTimeout(&e, 50))
            {
                Handle(e);
                while (m_result == 0 && SDL_PollEvent(&e))
                    Handle(e);
            }
        }
        // The textures and the overlay must be freed in the context that owns them, so it is made
        // current again first.
        MakeWindowContextCurrent(m_hWnd);
        ivtext::GlOverlay::DeleteTexture(m_fontTexture);
        ivtext::GlOverlay::DeleteTexture(m_snapshot);
        m_overlay.Release();
        *windowed = m_windowed;
        *modeIndex = m_selected;
        // The choice is written back on Cancel as well; only the return value tells the caller
        // whether to use it.
        return m_result == 1;
    }

private:
    static constexpr int kRowHeight = 18;
    static constexpr int kVisibleRows = 8;

    // Computes every box from the current drawable size. At 640 x 480 the panel is 380 x 320 at
    // (130, 80). Title, caption, radio buttons and bottom buttons take 24 + 30 + 60 + 40 pixels,
    // leaving 166, which is 9 rows of 18, capped at 8. At the least height of 200 there are 46
    // pixels left and 2 rows.
    void Layout()
    {
        SDL_GL_GetDrawableSize(m_hWnd->sdlWindow, &m_width, &m_height);
        const int w = std::min(380, std::max(200, m_width - 8));
        const int h = std::min(320, std::max(200, m_height - 8));
        m_panel = Box{(m_width - w) / 2, (m_height - h) / 2, w, h};
        m_title = Box{m_panel.x, m_panel.y, w, 24};
        const int rows = std::max(1, std::min(kVisibleRows, (h - 24 - 30 - 60 - 40) / kRowHeight));
        m_visibleRows = rows;
        // The extra 4 pixels are a 2 pixel margin above and below the rows; Draw and Click both
        // count rows from 2 pixels below the top.
        m_list = Box{m_panel.x + 12, m_panel.y + 24 + 30, w - 24, rows * kRowHeight + 4};
        const int radioY = m_list.y + m_list.h + 10;
        m_radioWindowed = Box{m_panel.x + 12, radioY, w / 2 - 12, 20};
        m_radioFullscreen = Box{m_panel.x + w / 2, radioY, w / 2 - 12, 20};
        // OK and Cancel are 80 wide and 10 apart, measured from the right edge: they begin 182 and
        // 92 pixels before it.
        m_ok = Box{m_panel.x + w - 12 - 170, m_panel.y + h - 12 - 26, 80, 26};
        m_cancel = Box{m_panel.x + w - 12 - 80, m_panel.y + h - 12 - 26, 80, 26};
    }

    // Keeps a picture of the scene as the dialog's backdrop, so the game need not render while the
    // loop runs. With an empty drawable it returns early, m_snapshot stays 0 and Draw shows plain
    // black instead.
    void TakeSnapshot()
    {
        Layout();
        if (m_width <= 0 || m_height <= 0)
            return;
        // The scene drawn once more into the back buffer: what a present left
        // there is undefined, and the front buffer cannot be read everywhere.
        if (m_renderScene)
            m_renderScene();
        // The callback runs the application's rendering, so the window's context is made current
        // again before the read.
        MakeWindowContextCurrent(m_hWnd);
        // The read bindings and pack alignment changed below are saved and put back, so other GL
        // code that relies on them finds them as it left them.
        GLint readFramebuffer = 0, readBuffer = GL_BACK, packAlignment = 4;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        glGetIntegerv(GL_READ_BUFFER, &readBuffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        // Alignment 1 packs the rows without padding, matching the width * 4 row size used for the
        // buffer and for the flip.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<uint8_t> pixels(static_cast<size_t>(m_width) * m_height * 4);
        glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
        glReadBuffer(static_cast<GLenum>(readBuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
        // glReadPixels returns the bottom row first. The copy puts the top row first: at height
        // 480, row 0 is taken from row 479.
        std::vector<uint8_t> flipped(pixels.size());
        const size_t row = static_cast<size_t>(m_width) * 4;
        for (int y = 0; y < m_height; ++y)
            std::copy_n(&pixels[static_cast<size_t>(m_height - 1 - y) * row], row,
                        &flipped[static_cast<size_t>(y) * row]);
        m_snapshot = m_overlay.CreateColourTexture(m_width, m_height, flipped.data());
        // The size is kept apart from m_width and m_height, which follow the window, so a resize
        // does not stretch the picture.
        m_snapshotW = m_width;
        m_snapshotH = m_height;
    }

    // Clamps the selection to the list, then scrolls by the least amount that shows it. With 20
    // modes, 8 rows and no scroll, selecting 12 sets the scroll to 12 - 8 + 1 = 5. The last clamp
    // keeps the rows filled at the end of the list and gives 0 when the list is shorter than the
    // view.
    void EnsureVisible()
    {
        const int count = static_cast<int>(m_modes.size());
        m_selected = std::clamp(m_selected, 0, std::max(0, count - 1));
        if (m_selected < m_scroll)
            m_scroll = m_selected;
        if (m_selected >= m_scroll + m_visibleRows)
            m_scroll = m_selected - m_visibleRows + 1;
        m_scroll = std::clamp(m_scroll, 0, std::max(0, count - m_visibleRows));
    }

    // Without a font or its texture nothing is drawn; the boxes still appear and the dialog still
    // answers to mouse and keys.
    void Text(float x, float y, uint32_t argb, const char* text)
    {
        const ivtext::GlyphAtlas* font = DialogFont();
        if (font && m_fontTexture)
            m_overlay.DrawText(*font, m_fontTexture, x, y, argb, text);
    }

    // Paints the whole box in the border colour, then the fill one pixel inside it, which leaves a
    // one pixel outline.
    void Frame(const Box& b, uint32_t fill, uint32_t border)
    {
        const float x = static_cast<float>(b.x), y = static_cast<float>(b.y);
        const float w = static_cast<float>(b.w), h = static_cast<float>(b.h);
        m_overlay.FillRect(x, y, w, h, border);
        m_overlay.FillRect(x + 1, y + 1, w - 2, h - 2, fill);
    }

    // Centres the label with its measured size: text 16 wide in an 80 wide button starts 32 pixels
    // in.
    void Button(const Box& b, const char* label)
    {
        Frame(b, 0xFFDDDDDDu, 0xFF505050u);
        const ivtext::GlyphAtlas* font = DialogFont();
        const int tw = font ? font->MeasureLine(label, -1) : 0;
        const int th = font ? font->LineHeight() : 0;
        Text(static_cast<float>(b.x + (b.w - tw) / 2), static_cast<float>(b.y + (b.h - th) / 2), 0xFF000000u, label);
    }

    // The 14 pixel mark starts 3 below the box top, centring it in the 20 pixel row. The dot is 6
    // wide at offset 4, leaving 4 on each side. The whole box, label included, takes the click.
    void Radio(const Box& b, const char* label, bool on)
    {
        Box mark{b.x, b.y + 3, 14, 14};
        Frame(mark, 0xFFFFFFFFu, 0xFF505050u);
        if (on)
            m_overlay.FillRect(static_cast<float>(mark.x + 4), static_cast<float>(mark.y + 4), 6, 6, 0xFF202020u);
        Text(static_cast<float>(b.x + 20), static_cast<float>(b.y + 2), 0xFF000000u, label);
    }

    // Paints back to front: black, snapshot, panel, then the controls. Without the window's
    // context the frame is skipped and the event loop carries on.
    void Draw()
    {
        if (!MakeWindowContextCurrent(m_hWnd))
            return;
        // Repeated for each frame so that the boxes follow a resize; the row count may change with
        // it, so the selection is brought into view again.
        Layout();
        EnsureVisible();
        GLint drawFramebuffer = 0;
        // The dialog must go to the window itself, not to a framebuffer object the renderer left
        // bound. That binding is restored after the swap.
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        m_overlay.Begin(m_width, m_height);
        // Covers what the snapshot does not: the whole window when there is none, or the added
        // area when the window has grown since.
        m_overlay.FillRect(0, 0, static_cast<float>(m_width), static_cast<float>(m_height), 0xFF000000u);
        if (m_snapshot)
            m_overlay.DrawImage(m_snapshot, 0, 0, static_cast<float>(m_snapshotW), static_cast<float>(m_snapshotH),
                                0xFF707070u);
        Frame(m_panel, 0xFFF0F0F0u, 0xFF303030u);
        m_overlay.FillRect(static_cast<float>(m_title.x), static_cast<float>(m_title.y), static_cast<float>(m_title.w),
                           static_cast<float>(m_title.h), 0xFF28508Cu);
        Text(static_cast<float>(m_title.x + 8), static_cast<float>(m_title.y + 4), 0xFFFFFFFFu, "Direct3D Settings");
        Text(static_cast<float>(m_list.x), static_cast<float>(m_list.y - 20), 0xFF000000u, "Full-screen display mode:");
        Frame(m_list, 0xFFFFFFFFu, 0xFF505050u);
        for (int row = 0; row < m_visibleRows; ++row)
        {
            const int index = m_scroll + row;
            if (index >= static_cast<int>(m_modes.size()))
                break;
            const D3DDISPLAYMODE& mode = m_modes[static_cast<size_t>(index)];
            char label[64];
            // A refresh rate of zero means it is not specified, so it is left out. The longest
            // label, with three ten-digit numbers, is 38 characters and fits.
            if (mode.RefreshRate)
                std::snprintf(label, sizeof label, "%u x %u, %u Hz", mode.Width, mode.Height, mode.RefreshRate);
            else
                std::snprintf(label, sizeof label, "%u x %u", mode.Width, mode.Height);
            const float ry = static_cast<float>(m_list.y + 2 + row * kRowHeight);
            uint32_t colour = 0xFF000000u;
            if (index == m_selected)
            {
                m_overlay.FillRect(static_cast<float>(m_list.x + 2), ry, static_cast<float>(m_list.w - 4),
                                   static_cast<float>(kRowHeight), 0xFF3070D0u);
                colour = 0xFFFFFFFFu;
            }
            Text(static_cast<float>(m_list.x + 6), ry + 1, colour, label);
        }
        Radio(m_radioWindowed, "Windowed (W)", m_windowed);
        Radio(m_radioFullscreen, "Full screen (F)", !m_windowed);
        Button(m_ok, "OK");
        Button(m_cancel, "Cancel");
        m_overlay.End();
        SDL_GL_SwapWindow(m_hWnd->sdlWindow);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    }

    // The boxes hold what the last Layout computed. OK and Cancel end the loop; the other hits
    // change the pending choice, and a click elsewhere does nothing.
    void Click(int x, int y)
    {
        if (m_ok.Contains(x, y))
            m_result = 1;
        else if (m_cancel.Contains(x, y))
            m_result = 2;
        else if (m_radioWindowed.Contains(x, y))
            m_windowed = true;
        else if (m_radioFullscreen.Contains(x, y))
            m_windowed = false;
        else if (m_list.Contains(x, y))
        {
            // Undoes the row placement in Draw: 40 pixels below the list top gives (40 - 2) / 18 =
            // row 2, and with a scroll of 5 that is mode 7. The checks below reject the bottom
            // margin, which would count as one row too many, and the blank rows of a short list.
            const int row = (y - m_list.y - 2) / kRowHeight;
            const int index = m_scroll + row;
            if (row >= 0 && row < m_visibleRows && index < static_cast<int>(m_modes.size()))
                m_selected = index;
        }
    }

    // Changes only the dialog's state; the painting follows on the next pass of the loop in Run.
    void Handle(const SDL_Event& e)
    {
        switch (e.type)
        {
        case SDL_QUIT:
            // The dialog has taken the quit event off the queue, so besides cancelling it posts
            // WM_CLOSE for the application to handle once the dialog is gone.
            m_result = 2;
            PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT:
            // Events of other windows are skipped, so closing one of them does not cancel the
            // dialog.
            if (WindowFromSdlId(e.window.windowID) != m_hWnd)
                break;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            {
                m_result = 2;
                PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT)
                Click(e.button.x, e.button.y);
            break;
        case SDL_MOUSEWHEEL:
            // Turning the wheel up is positive and moves towards the start of the list. The
            // selection does not change, and EnsureVisible in the next Draw limits the scroll to
            // positions that still show it.
            m_scroll =
                std::clamp(m_scroll - e.wheel.y, 0, std::max(0, static_cast<int>(m_modes.size()) - m_visibleRows));
            break;
        case SDL_KEYDOWN:
            switch (e.key.keysym.sym)
            {
            case SDLK_ESCAPE: m_result = 2; break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER: m_result = 1; break;
            case SDLK_UP:
                // This step and the ones below may leave the list, for example to -1 from the
                // first mode; EnsureVisible clamps the value before it is used.
                --m_selected;
                EnsureVisible();
                break;
            case SDLK_DOWN:
                ++m_selected;
                EnsureVisible();
                break;
            case SDLK_PAGEUP:
                m_selected -= m_visibleRows;
                EnsureVisible();
                break;
            case SDLK_PAGEDOWN:
                m_selected += m_visibleRows;
                EnsureVisible();
                break;
            case SDLK_HOME:
                m_selected = 0;
                EnsureVisible();
                break;
            case SDLK_END:
                m_selected = static_cast<int>(m_modes.size()) - 1;
                EnsureVisible();
                break;
            case SDLK_w: m_windowed = true; break;
            case SDLK_f: m_windowed = false; break;
            case SDLK_SPACE: m_windowed = !m_windowed; break;
            default: break;
            }
            break;
        default: break;
        }
    }

    HWND m_hWnd;
    // A reference to the caller's list, which must outlive the dialog and stay unchanged while Run
    // is active.
    const std::vector<D3DDISPLAYMODE>& m_modes;
    bool m_windowed;
    int m_selected;
    int m_scroll = 0;
    // Recomputed by Layout; small windows show fewer rows than kVisibleRows.
    int m_visibleRows = kVisibleRows;
    int m_result = 0; // 1 OK, 2 Cancel
    int m_width = 0, m_height = 0;
    Box m_panel, m_title, m_list, m_radioWindowed, m_radioFullscreen, m_ok, m_cancel;
    std::function<void()> m_renderScene;
    ivtext::GlOverlay m_overlay;
    GLuint m_fontTexture = 0;
    GLuint m_snapshot = 0;
    int m_snapshotW = 0, m_snapshotH = 0;
};

} // namespace

// Returns S_FALSE when the dialog cannot open, including when one is already up, S_OK on Cancel,
// and otherwise the result of applying the choice.
HRESULT CD3DApplication::ShowDeviceSettingsDialog()
{
    if (m_bClosed || !m_pd3dDevice || !m_hWnd || m_bInDialog || m_modes.empty())
        return S_FALSE;
    // Preselects the mode with the current full-screen width and height. The refresh rate is not
    // compared, so the last mode of that size is taken; with no match the first one stays
    // selected.
    int current = 0;
    for (size_t i = 0; i < m_modes.size(); ++i)
        if (m_modes[i].Width == m_fullscreenMode.Width && m_modes[i].Height == m_fullscreenMode.Height)
            current = static_cast<int>(i);
    // The application stays paused and marked as in a dialog for the whole of Run, which blocks a
    // second dialog from opening inside this one.
    SetPaused(true);
    m_bInDialog = true;
    bool windowed = m_bWindowed;
    int modeIndex = current;
    // Called for the snapshot. It draws only while the device objects exist and the device is not
    // lost; otherwise the back buffer is read as it is.
    SettingsDialog dialog(m_hWnd, m_modes, m_bWindowed, current, [this] {
        if (m_bDeviceObjectsRestored && !m_bDeviceLost)
            RenderFrame();
    });
    const bool accepted = dialog.Run(&windowed, &modeIndex);
    m_bInDialog = false;
    HRESULT hr = S_OK;
    // The index is valid here: the list is not empty and EnsureVisible has clamped the selection.
    if (accepted && !m_bClosed)
        hr = ApplyDeviceSettings(windowed, m_modes[static_cast<size_t>(modeIndex)]);
    SetPaused(false);
    // The window may have been resized while the dialog was up.
    HandlePossibleSizeChange();
    return hr;
}

/*
 * Parses an SVG with librsvg, draws it through cairo into a premultiplied 32-bit surface and
 * converts that to the generator's float image. Each library object is released by hand, so every
 * throw comes after the release of what was created before it.
 */
#include "svg.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

namespace ag
{

Image RenderSvg(const fs::path& file, int width, int height)
{
    std::vector<unsigned char> data = ReadBinaryFile(file);
    GError* err = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(data.data(), data.size(), &err);
    if (!handle)
    {
        std::string msg = err ? err->message : "unknown error";
        if (err)
            g_error_free(err);
        // The message was copied into msg first, because g_error_free also frees the text that err
        // points to.
        throw Error(file.string() + ": " + msg);
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // Stretch the document's viewBox onto the whole picture.
    double docW = 0, docH = 0;
    // Without a usable size in pixels, the logical rectangle of the whole document (null id) gives
    // the size instead.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &docW, &docH) || docW <= 0 || docH <= 0)
    {
        RsvgRectangle ink, logical;
        rsvg_handle_get_geometry_for_layer(handle, nullptr, nullptr, &ink, &logical, nullptr);
        docW = logical.width;
        docH = logical.height;
    }
    bool ok = docW > 0 && docH > 0;
    if (ok)
    {
        // The axes scale separately, so the aspect ratio may change: a 100×50 document drawn at
        // 256×256 is scaled by 2.56 and 5.12. The viewport stays in document units because this
        // scale is already in force.
        cairo_scale(cr, width / docW, height / docH);
        RsvgRectangle viewport{0, 0, docW, docH};
        ok = rsvg_handle_render_document(handle, cr, &viewport, &err);
    }
    cairo_destroy(cr);
    // Cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(surface);
    std::string msg = err ? err->message : "empty drawing";
    if (err)
        g_error_free(err);
    g_object_unref(handle);
    if (!ok)
    {
        cairo_surface_destroy(surface);
        throw Error(file.string() + ": " + msg);
    }
    Image img(width, height);
    const unsigned char* base = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
    {
        // Rows are stepped by stride, which may exceed width * 4.
        const auto* row = reinterpret_cast<const uint32_t*>(base + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x)
        {
            uint32_t p = row[x]; // premultiplied ARGB in native order
            float a = ((p >> 24) & 0xFF) / 255.0f;
            float r = ((p >> 16) & 0xFF) / 255.0f, g = ((p >> 8) & 0xFF) / 255.0f, b = (p & 0xFF) / 255.0f;
            // Undoes the premultiplication: red 64 at alpha 128 gives 0.5. At alpha 0 there is
            // nothing to divide by, and the colour stays as stored.
            if (a > 0)
            {
                r /= a;
                g /= a;
                b /= a;
            }
            img.At(x, y) = Rgba{r, g, b, a};
        }
    }
    cairo_surface_destroy(surface);
    return img;
}

} // namespace ag

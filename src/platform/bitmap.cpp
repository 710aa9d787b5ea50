#include "platform/bitmap.h"

#include <cairo.h>

#include <cstring>

#include "platform/log.h"

namespace platform {

namespace {

// Copies a Cairo surface into a fresh ARGB32 bitmap (converting other formats by painting).
std::shared_ptr<Bitmap> fromSurface(cairo_surface_t* s) {
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return nullptr;
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    auto bmp = std::make_shared<Bitmap>();
    bmp->width = w;
    bmp->height = h;
    bmp->stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    bmp->pixels.assign(static_cast<size_t>(bmp->stride) * h, 0);
    cairo_surface_t* dst =
        cairo_image_surface_create_for_data(bmp->pixels.data(), CAIRO_FORMAT_ARGB32, w, h, bmp->stride);
    cairo_t* cr = cairo_create(dst);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(dst);
    cairo_surface_destroy(dst);
    return bmp;
}

}  // namespace

bool Bitmap::savePng(const std::string& path) const {
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(stride) * height) return false;
    cairo_surface_t* s = cairo_image_surface_create_for_data(const_cast<uint8_t*>(pixels.data()),
                                                             CAIRO_FORMAT_ARGB32, width, height, stride);
    cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    return st == CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<Bitmap> Bitmap::loadPng(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    std::shared_ptr<Bitmap> bmp = fromSurface(s);
    cairo_surface_destroy(s);
    return bmp;
}

std::shared_ptr<Bitmap> ImageCache::get(const std::string& absolutePath) {
    auto it = entries_.find(absolutePath);
    if (it != entries_.end()) return it->second;
    auto bmp = absolutePath.empty() ? nullptr : Bitmap::loadPng(absolutePath);
    if (!bmp) logLine("image: cannot load " + absolutePath);
    entries_.emplace(absolutePath, bmp);
    return bmp;
}

void ImageCache::forget(const std::string& absolutePath) {
    entries_.erase(absolutePath);
}

void ImageCache::clear() {
    entries_.clear();
}

}  // namespace platform

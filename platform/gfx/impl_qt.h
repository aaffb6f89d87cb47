// Internal to pv_gfx: the reference-counting base of the Qt-backed objects and
// the pieces the render, imaging and text files share.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRawFont>
#include <atomic>
#include <memory>

#include "platform/gfx/imaging.h"
#include "platform/gfx/render.h"
#include "platform/gfx/text.h"

namespace pv::gfx::qt {

// Implements the counting and QueryInterface of one interface chain; the
// object says which interfaces it answers through Cast.
template <typename Iface>
class ComObject : public Iface {
public:
    Result QueryInterface(InterfaceId id, void** out) override {
        if (out == nullptr)
            return kPointer;
        void* p = Cast(id);
        if (p == nullptr)
            return kNoInterface;
        this->AddRef();
        *out = p;
        return kOk;
    }
    uint32_t AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() override {
        const uint32_t left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ComObject() = default;
    virtual void* Cast(InterfaceId id) {
        return id == InterfaceId::kUnknown ? static_cast<Unknown*>(this) : nullptr;
    }

private:
    std::atomic<uint32_t> m_refs{1};
};

// A path as Qt holds it (fill rule included); what every geometry is.
class GeometryQt {
public:
    virtual ~GeometryQt() = default;
    virtual const QPainterPath& Path() const = 0;
};

// The pixels behind an image bitmap, drawn into by image targets.
class ImageBitmapQt {
public:
    virtual ~ImageBitmapQt() = default;
    virtual QImage* Pixels() = 0;
    // Drawing and locking exclude each other.
    virtual bool BeginUse() = 0;
    virtual void EndUse() = 0;
};

// The font behind a glyph run.
class FontFaceQt {
public:
    virtual ~FontFaceQt() = default;
    virtual const QRawFont& Raw() const = 0;
};

// A layout for one plain draw, as WriteFactory::CreateTextLayout makes it.
Result CreateLayout(const char* utf8, uint32_t length, TextFormat* format, float maxWidth,
                    float maxHeight, TextLayout** layout);

// Converts a colour (straight alpha, 0..1) with an extra opacity.
QColor ToQColor(const ColorF& c, float opacity = 1.0f);

}  // namespace pv::gfx::qt

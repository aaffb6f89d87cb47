/*
 * Creates the drawing factories and targets, presents a back buffer, converts colours, loads
 * bitmaps from resources and draws outlined text. UseEnableD2D makes the factories and targets
 * that the other functions take as arguments. Functions that return a Result work step by step and
 * stop at the first failure, which Check traces under the step's name. Helper objects are released
 * before the return, while those handed out through a pointer argument belong to the caller.
 */
#include "view/D2DHelper.h"

#include <algorithm>

#include "platform/gfx/resource.h"
#include "platform/os/debug.h"
#include "view/D2DTextRender.h"

using namespace pv::gfx;

namespace {

// Traces a failed step; true when the step succeeded.
bool Check(Result hr, const char* step) {
    if (Failed(hr)) {
        TraceD2DFail(step, hr);
        return false;
    }
    return true;
}

// The sides are computed in 64 bits, so a right edge of 2147483647 and a left edge of -1 give
// 2147483648 instead of overflowing.
SizeU PixelSizeOf(const pv::Rect& r) {
    // A reversed rectangle gives a size no target accepts, so the creation
    // fails and is traced instead of wrapping round to a huge target.
    const int64_t w = static_cast<int64_t>(r.right) - r.left;
    const int64_t h = static_cast<int64_t>(r.bottom) - r.top;
    return {w < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(w),
            h < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(h)};
}

}  // namespace

// Style, stretch, paragraph alignment, effects and the bFill and bOutline switches are not
// arguments; a caller that wants other values assigns them before D2DDrawText reads them.
STRUCT_OUTLINE_TEXT::STRUCT_OUTLINE_TEXT(const std::string& text, const std::string& fontName,
                                         float fontSize, const pv::Rect& layout,
                                         TextAlignment textAlign, const ColorF& fill,
                                         const ColorF& outline, float outlineWidth,
                                         FontWeight weight)
    : strText(text),
      strFontName(fontName),
      fFontSize(fontSize),
      rcLayout(layout),
      clrFill(fill),
      clrOutline(outline),
      fOutlineWidth(outlineWidth),
      nFontWeight(weight),
      nTextAlign(textAlign) {}

// The request owns one reference to each effect in its array, so code that stores an effect there
// hands that reference over. The whole array is released, not just the first nEffectCount entries.
STRUCT_OUTLINE_TEXT::~STRUCT_OUTLINE_TEXT() {
    for (auto& e : effects)
        SafeRelease(e.pEffect);
}

// The first three pointers after the window are required; the last three may be null, and their
// objects are then not created. Objects made before a failed step stay in the caller's pointers,
// so the caller has to release them after an error too.
Result UseEnableD2D(WindowSurface* window, const pv::Rect* client, Factory** factory,
                    WindowTarget** target, ImagingFactory** wicFactory, WriteFactory** writeFactory,
                    BitmapTarget** bitmapTarget) {
    if (client == nullptr || factory == nullptr || target == nullptr)
        return kPointer;
    Result hr = CreateFactory(FactoryType::kMultiThreaded, factory);
    if (!Check(hr, "UseEnableD2D D2D1CreateFactory"))
        return hr;
    hr = (*factory)->CreateWindowTarget(window, PixelSizeOf(*client), target);
    if (!Check(hr, "UseEnableD2D CreateHwndRenderTarget"))
        return hr;
    bool initialised = false;
    if (wicFactory != nullptr) {
        hr = InitializeThread();
        if (!Check(hr, "UseEnableD2D ConInitialize"))
            return hr;
        initialised = true;
        hr = CreateImagingFactory(wicFactory);
        // A failure here does not return at once, because the thread initialisation above must
        // still be undone at the end. The failed hr skips the two steps below and becomes the
        // result.
        Check(hr, "UseEnableD2D CoCreateInstance");
    }
    if (Succeeded(hr) && writeFactory != nullptr) {
        hr = CreateWriteFactory(writeFactory);
        Check(hr, "UseEnableD2D DWriteCreateFactory");
    }
    if (Succeeded(hr) && bitmapTarget != nullptr) {
        hr = (*target)->CreateCompatibleRenderTarget(nullptr, bitmapTarget);
        Check(hr, "UseEnableD2D CreateCompatibleRenderTarget");
    }
    if (initialised)
        UninitializeThread();
    return hr;
}

bool D2DPresentBackBuffer(WindowTarget* window, BitmapTarget* back, const pv::Rect& dst) {
    Bitmap* bitmap = nullptr;
    // Fetched before BeginDraw, so a failure leaves the window as it was.
    if (Failed(back->GetBitmap(&bitmap)))
        return false;
    const RectF to = ToRectF(dst);
    window->BeginDraw();
    // Opaque black fills whatever part of the window dst does not cover.
    window->Clear({0.0f, 0.0f, 0.0f, 1.0f});
    // A transform left over from earlier drawing would otherwise move or scale the image.
    window->SetTransform(Matrix3x2F::Identity());
    window->DrawBitmap(bitmap, &to, 1.0f, InterpolationMode::kLinear);
    window->EndDraw();
    bitmap->Release();
    return true;
}

// The red byte is the lowest and the blue one the third; the top byte is ignored, as alpha comes
// from the argument. For example, 0x204080 gives r 128/255, g 64/255 and b 32/255. Returning out
// lets the call stand directly as an argument.
ColorF* ColorRefToD2D(ColorF* out, uint32_t colorRef, float alpha) {
    out->r = static_cast<float>(colorRef & 0xFF) / 255.0f;
    out->g = static_cast<float>((colorRef >> 8) & 0xFF) / 255.0f;
    out->b = static_cast<float>((colorRef >> 16) & 0xFF) / 255.0f;
    out->a = alpha;
    return out;
}

Result D2DSetTextFormat(WriteFactory* factory, const std::string& fontName, TextFormat** format,
                        FontWeight weight, FontStyle style, float size) {
    if (factory == nullptr || format == nullptr)
        return kPointer;
    Result hr =
        factory->CreateTextFormat(fontName, weight, style, FontStretch::kNormal, size, "", format);
    if (!Check(hr, "D2DSetTextFormat CreateTextFormat"))
        return hr;
    // Both alignments are centred, so text drawn with this format sits in the middle of its box.
    // If one of these steps fails, the format already exists and is still the caller's to release.
    hr = (*format)->SetTextAlignment(TextAlignment::kCenter);
    if (!Check(hr, "D2DSetTextFormat SetTextAlignment"))
        return hr;
    hr = (*format)->SetParagraphAlignment(ParagraphAlignment::kCenter);
    Check(hr, "D2DSetTextFormat SetParagraphAlignment");
    return hr;
}

// The resource bytes pass through a stream, a decoder, the first frame and a format converter,
// from which the target makes its own bitmap.
Result D2DGetBitmapFromPNG(ImagingFactory* factory, RenderTarget* target, uint32_t id,
                           const std::string& type, Bitmap** bitmap) {
    if (factory == nullptr || target == nullptr || bitmap == nullptr)
        return kPointer;
    const uint8_t* data = nullptr;
    size_t size = 0;
    Result hr = FindResource(id, type, &data, &size);
    if (!Check(hr, "D2DGetBitmapFromPNG FindResource"))
        return hr;
    // Write takes a 32-bit length, and the cast below would cut a larger size short: 0x100000010
    // would become 16.
    if (size > 0xFFFFFFFFu)
        return kOutOfMemory;

    // All four start as null, so the releases at the end suit a break at each step. The loop runs
    // once and serves only as a target for break.
    Stream* stream = nullptr;
    Decoder* decoder = nullptr;
    ImageSource* frame = nullptr;
    FormatConverter* converter = nullptr;
    do {
        hr = factory->CreateStream(&stream);
        if (!Check(hr, "D2DGetBitmapFromPNG CreateStreamOnHGlobal"))
            break;
        hr = stream->Write(data, static_cast<uint32_t>(size), nullptr);
        if (!Check(hr, "D2DGetBitmapFromPNG Write"))
            break;
        hr = factory->CreateDecoderFromStream(stream, &decoder);
        if (!Check(hr, "D2DGetBitmapFromPNG CreateDecoderFromStream"))
            break;
        hr = decoder->GetFrame(0, &frame);
        if (!Check(hr, "D2DGetBitmapFromPNG GetFrame"))
            break;
        hr = factory->CreateFormatConverter(&converter);
        if (!Check(hr, "D2DGetBitmapFromPNG CreateFormatConverter"))
            break;
        // Whatever pixel format the image has, the target receives BGRA with the colours already
        // multiplied by alpha.
        hr = converter->Initialize(frame, PixelFormat::kBgra32Premultiplied);
        if (!Check(hr, "D2DGetBitmapFromPNG Initialize"))
            break;
        hr = target->CreateBitmapFromImage(converter, nullptr, bitmap);
        Check(hr, "D2DGetBitmapFromPNG CreateBitmapFromWicBitmap");
    } while (false);
    SafeRelease(stream);
    SafeRelease(converter);
    SafeRelease(frame);
    SafeRelease(decoder);
    return hr;
}

// The layout arranges the text and calls back into a CD2DOutlineRender, which gets the brushes and
// the outline width to draw the glyphs with. The request is only read, so it can be drawn again.
Result D2DDrawText(Factory* factory, RenderTarget* target, WriteFactory* writeFactory,
                   STRUCT_OUTLINE_TEXT* request) {
    if (factory == nullptr || target == nullptr || writeFactory == nullptr || request == nullptr)
        return kPointer;
    target->SetAntialiasMode(AntialiasMode::kPerPrimitive);

    SolidColorBrush* fill = nullptr;
    SolidColorBrush* outline = nullptr;
    Result hr = kOk;
    if (request->bFill)
        hr = target->CreateSolidColorBrush(request->clrFill, &fill);
    if (Succeeded(hr) && request->bOutline)
        hr = target->CreateSolidColorBrush(request->clrOutline, &outline);
    // With both switches off, hr is still kOk and both brushes stay null. The renderer is told of
    // this through the same two flags.
    if (!Check(hr, "D2DDrawText CreateSolidColorBrush")) {
        SafeRelease(fill);
        SafeRelease(outline);
        return hr;
    }

    // Created before the loop, so each break below still reaches its Release.
    auto* renderer = new CD2DOutlineRender(target, request->fOutlineWidth, outline, fill, factory,
                                           request->bFill, request->bOutline);
    TextFormat* format = nullptr;
    TextLayout* layout = nullptr;
    InlineObject* sign = nullptr;
    const pv::Rect& box = request->rcLayout;
    do {
        hr = writeFactory->CreateTextFormat(request->strFontName, request->nFontWeight,
                                            request->nFontStyle, request->nFontStretch,
                                            request->fFontSize, "default", &format);
        if (!Check(hr, "D2DDrawText CreateTextFormat"))
            break;
        // The layout gets only the size of the box; its position follows in Draw. A box from 10 to
        // 210 gives a width of 200, drawn from x 10.
        hr = writeFactory->CreateTextLayout(request->strText.data(),
                                            static_cast<uint32_t>(request->strText.size()), format,
                                            static_cast<float>(box.right - box.left),
                                            static_cast<float>(box.bottom - box.top), &layout);
        if (!Check(hr, "D2DDrawText CreateTextLayout"))
            break;
        hr = layout->SetTextAlignment(request->nTextAlign);
        if (!Check(hr, "D2DDrawText SetTextAlignment"))
            break;
        hr = layout->SetParagraphAlignment(request->nParagraphAlign);
        if (!Check(hr, "D2DDrawText SetParagraphAlignment"))
            break;
        // The text stays on one line unless it has line breaks of its own; what exceeds the width
        // is cut at a character and ends in the ellipsis sign set below.
        hr = layout->SetWordWrapping(WordWrapping::kNoWrap);
        if (!Check(hr, "D2DDrawText SetWordWrapping"))
            break;
        hr = writeFactory->CreateEllipsisTrimmingSign(format, &sign);
        if (!Check(hr, "D2DDrawText CreateEllipsisTrimmingSign"))
            break;
        Trimming trimming;
        trimming.granularity = TrimmingGranularity::kCharacter;
        trimming.delimiter = 0;
        trimming.delimiterCount = 0;
        hr = layout->SetTrimming(trimming, sign);
        if (!Check(hr, "D2DDrawText SetTrimming"))
            break;
        // Keeps the loop inside the array whatever count the request holds: -1 becomes 0, and a
        // count above kMaxEffects becomes kMaxEffects.
        const int effects = std::clamp(request->nEffectCount, 0, STRUCT_OUTLINE_TEXT::kMaxEffects);
        for (int i = 0; i < effects; ++i)
            layout->SetDrawingEffect(request->effects[i].pEffect, request->effects[i].range);
        hr = layout->Draw(nullptr, renderer, static_cast<float>(box.left),
                          static_cast<float>(box.top));
        if (!Check(hr, "D2DDrawText Draw"))
            break;
        // Later drawing on this target is aliased, whatever mode it had before the call.
        target->SetAntialiasMode(AntialiasMode::kAliased);
    } while (false);
    SafeRelease(sign);
    renderer->Release();  // drops its brush references
    SafeRelease(fill);
    SafeRelease(outline);
    SafeRelease(layout);
    SafeRelease(format);
    return hr;
}

// The text interfaces over QFont, QTextLayout and QRawFont. A layout breaks
// and trims its lines itself, lays each line out with Qt and hands the glyph
// runs (trimming sign included) to the renderer.
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/gfx/dc_qt.h"
#include "platform/gfx/impl_qt.h"

namespace pv::gfx {
namespace qt {
namespace {

constexpr char16_t kEllipsis = u'\u2026';

// Holds a reference on an object for as long as it is set.
template <typename T>
class Ref {
public:
    Ref() = default;
    // Adds a reference of its own, so the caller still has to release the one it holds; null
    // leaves the Ref empty.
    explicit Ref(T* p) : m_p(p) {
        if (m_p != nullptr)
            m_p->AddRef();
    }
    Ref(const Ref& other) : Ref(other.m_p) {}
    Ref& operator=(const Ref& other) {
        // The new object gains its reference before the copy's destructor releases the old one, so
        // assigning a Ref to itself can't drop the last reference in between.
        Ref copy(other);
        std::swap(m_p, copy.m_p);
        return *this;
    }
    ~Ref() {
        if (m_p != nullptr)
            m_p->Release();
    }
    T* get() const { return m_p; }

private:
    T* m_p = nullptr;
};

// Copied by value into each layout, so later changes to the format a layout was made from don't
// reach that layout. Copying sign adds a reference, which keeps it alive as long as a state holds
// it.
struct FormatState {
    std::string family;
    FontWeight weight = 400;
    FontStyle style = FontStyle::kNormal;
    FontStretch stretch = FontStretch::kNormal;
    float size = 12.0f;
    std::string locale;
    TextAlignment textAlign = TextAlignment::kLeading;
    ParagraphAlignment paragraphAlign = ParagraphAlignment::kNear;
    WordWrapping wrapping = WordWrapping::kWrap;
    Trimming trimming;
    Ref<InlineObject> sign;
};

// Builds the one font that breaking, measuring and trimming share, so their widths agree. The
// pixel size is rounded but kept at 1 or more, since Qt refuses zero: 12.4 gives 12 and 0.3 gives
// 1.
QFont MakeFont(const FormatState& s) {
    QFont font(QString::fromStdString(MapFontFace(s.family)));
    font.setStyleHint(QFont::SansSerif);
    // Pixels at 96 DPI; Qt takes whole pixel sizes.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(s.size))));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(s.weight, 1, 1000)));
    font.setStyle(s.style == FontStyle::kItalic    ? QFont::StyleItalic
                  : s.style == FontStyle::kOblique ? QFont::StyleOblique
                                                   : QFont::StyleNormal);
    // Percentages indexed by the stretch number: 3 gives 75 and 9 gives 200. A number outside the
    // table falls back to 100 instead of reading past its end.
    static const int kStretch[] = {100, 50, 62, 75, 87, 100, 112, 125, 150, 200};
    const int stretch = static_cast<int>(s.stretch);
    font.setStretch(stretch >= 0 && stretch <= 9 ? kStretch[stretch] : 100);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Lets CreateLayout reach the state behind a TextFormat pointer by dynamic_cast. Layouts have it
// as well, so a layout can serve as the format of another layout.
class FormatHolder {
public:
    virtual ~FormatHolder() = default;
    virtual const FormatState& State() const = 0;
};

// The format calls, shared by formats and layouts.
template <typename Iface>
class FormatMethods : public ComObject<Iface>, public FormatHolder {
public:
    explicit FormatMethods(const FormatState& state) : m_state(state) {}

    Result SetTextAlignment(TextAlignment a) override {
        // An enum can carry a number outside its named values. It is refused before anything is
        // stored, so a failed call leaves the state unchanged.
        if (static_cast<int>(a) < 0 || static_cast<int>(a) > 3)
            return kInvalidArg;
        m_state.textAlign = a;
        Changed();
        return kOk;
    }
    Result SetParagraphAlignment(ParagraphAlignment a) override {
        if (static_cast<int>(a) < 0 || static_cast<int>(a) > 2)
            return kInvalidArg;
        m_state.paragraphAlign = a;
        Changed();
        return kOk;
    }
    Result SetWordWrapping(WordWrapping w) override {
        if (w != WordWrapping::kWrap && w != WordWrapping::kNoWrap)
            return kInvalidArg;
        m_state.wrapping = w;
        Changed();
        return kOk;
    }
    Result SetTrimming(const Trimming& trimming, InlineObject* sign) override {
        if (static_cast<int>(trimming.granularity) < 0 ||
            static_cast<int>(trimming.granularity) > 2)
            return kInvalidArg;
        m_state.trimming = trimming;
        m_state.sign = Ref<InlineObject>(sign);
        Changed();
        return kOk;
    }
    TextAlignment GetTextAlignment() const override { return m_state.textAlign; }
    ParagraphAlignment GetParagraphAlignment() const override { return m_state.paragraphAlign; }
    WordWrapping GetWordWrapping() const override { return m_state.wrapping; }
    std::string GetFontFamilyName() const override { return m_state.family; }
    FontWeight GetFontWeight() const override { return m_state.weight; }
    FontStyle GetFontStyle() const override { return m_state.style; }
    FontStretch GetFontStretch() const override { return m_state.stretch; }
    float GetFontSize() const override { return m_state.size; }
    const FormatState& State() const override { return m_state; }

protected:
    virtual void Changed() {}
    void* Cast(InterfaceId id) override {
        // The cast to the interface comes before the conversion to void*: the object has more than
        // one base, and the address must be that of its TextFormat part. Other ids go on to the
        // base class.
        if (id == InterfaceId::kTextFormat)
            return static_cast<TextFormat*>(this);
        return ComObject<Iface>::Cast(id);
    }

    FormatState m_state;
};

class TextFormatQt final : public FormatMethods<TextFormat> {
public:
    using FormatMethods::FormatMethods;
};

// A marker without content: Trim only asks whether a sign is set and appends kEllipsis itself, so
// the ellipsis is measured and drawn in the font of its line.
class EllipsisSignQt final : public ComObject<InlineObject> {
protected:
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kInlineObject)
            return static_cast<InlineObject*>(this);
        return ComObject::Cast(id);
    }
};

// Glyph outlines by face, size and glyph: Qt loads (and hints) a glyph anew
// for every outline, and the same labels are outlined on every paint. Shared
// by all threads; emptied when full.
class OutlineCache {
public:
    // Looks up under the lock, loads without it, then locks again to store, so a slow load doesn't
    // hold up other threads. Two threads missing the same glyph may both load it; emplace keeps
    // the path stored first. Returning by value keeps the caller's path intact when the map is
    // cleared.
    QPainterPath Get(const QRawFont& raw, quint32 glyph) {
        const Key key{raw.familyName(), raw.styleName(),
                      raw.weight(),     static_cast<int>(raw.style()),
                      raw.pixelSize(),  glyph};
        {
            std::lock_guard<std::mutex> guard(m_lock);
            const auto it = m_paths.find(key);
            if (it != m_paths.end())
                return it->second;
        }
        QPainterPath path = raw.pathForGlyph(glyph);
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_paths.size() >= kMaxPaths)
            m_paths.clear();
        m_paths.emplace(key, path);
        return path;
    }

private:
    static constexpr size_t kMaxPaths = 8192;
    using Key = std::tuple<QString, QString, int, int, qreal, quint32>;

    std::mutex m_lock;
    std::map<Key, QPainterPath> m_paths;
};

OutlineCache& Outlines() {
    static OutlineCache cache;
    return cache;
}

class FontFaceImpl final : public ComObject<FontFace>, public FontFaceQt {
public:
    explicit FontFaceImpl(const QRawFont& raw) : m_raw(raw) {}

    // Moves a pen along the baseline and feeds each glyph's cached outline to the sink. With
    // advances 8 and 7, left-to-right glyphs land at x 0 and 8; right to left the pen moves first,
    // giving -8 and -15. Null advances leave the pen at the origin, and null offsets count as
    // zero.
    Result GetGlyphRunOutline(float emSize, const uint16_t* indices, const float* advances,
                              const GlyphOffset* offsets, uint32_t count, bool, bool isRightToLeft,
                              GeometrySink* sink) override {
        if (sink == nullptr || (count > 0 && indices == nullptr))
            return kPointer;
        if (!m_raw.isValid())
            return kFail;
        // Resizing works on a copy, so m_raw keeps the size the face was made with.
        QRawFont raw = m_raw;
        if (raw.pixelSize() != emSize)  // a new size means a new font engine
            raw.setPixelSize(emSize);
        // Winding fill keeps overlapping contours of a glyph solid, while an inner contour running
        // the other way stays a hole.
        sink->SetFillMode(FillMode::kWinding);
        float pen = 0.0f;
        for (uint32_t i = 0; i < count; ++i) {
            const float advance = advances != nullptr ? advances[i] : 0.0f;
            const GlyphOffset off = offsets != nullptr ? offsets[i] : GlyphOffset{};
            // Right-to-left runs advance leftwards from the origin.
            if (isRightToLeft)
                pen -= advance;
            const float x = pen + (isRightToLeft ? -off.advanceOffset : off.advanceOffset);
            // Offsets count upwards but y grows downwards: a glyph raised by 3 goes to y -3.
            const float y = -off.ascenderOffset;
            if (!isRightToLeft)
                pen += advance;
            Feed(Outlines().Get(raw, indices[i]), x, y, sink);
        }
        return kOk;
    }
    const QRawFont& Raw() const override { return m_raw; }

protected:
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kFontFace)
            return static_cast<FontFace*>(this);
        return ComObject::Cast(id);
    }

private:
    // Replays a Qt path as sink figures, shifted by dx and dy. The path has no closing element, so
    // a figure is ended when the next move arrives or the elements run out. The open flag keeps
    // BeginFigure and EndFigure paired, and an empty path, such as that of a space, adds nothing.
    static void Feed(const QPainterPath& path, float dx, float dy, GeometrySink* sink) {
        bool open = false;
        auto at = [&](int i) {
            const QPainterPath::Element& e = path.elementAt(i);
            return PointF{static_cast<float>(e.x) + dx, static_cast<float>(e.y) + dy};
        };
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element& e = path.elementAt(i);
            if (e.isMoveTo()) {
                if (open)
                    sink->EndFigure(FigureEnd::kClosed);
                sink->BeginFigure(at(i), FigureBegin::kFilled);
                open = true;
            } else if (e.isLineTo()) {
                sink->AddLine(at(i));
            } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
                // A curve takes three elements: two control points, then the end point. The extra
                // step of 2 passes over the latter two.
                sink->AddBezier({at(i), at(i + 1), at(i + 2)});
                i += 2;
            }
        }
        if (open)
            sink->EndFigure(FigureEnd::kClosed);
    }

    QRawFont m_raw;
};

// The range counts UTF-16 units of the whole text, not of a line. A null effect cancels earlier
// ones where the ranges overlap.
struct Effect {
    TextRange range;
    Ref<Unknown> effect;
};

// One laid-out line: its shown text (trimmed, with the sign), where that
// text starts in the whole text, and its place in the layout box.
struct Line {
    QString text;
    int sourceStart = 0;
    int keep = 0;  // characters of the source shown before the sign
    float x = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float widthTrailing = 0.0f;
    std::unique_ptr<QTextLayout> layout;
};

// Lays the text out as a single line and measures it. Both the final lines and Trim's trial cuts
// go through here, so a cut that fits on trial also fits when drawn.
void LayOutLine(const QFont& font, Line* line) {
    line->layout = std::make_unique<QTextLayout>(line->text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    line->layout->setTextOption(option);
    line->layout->beginLayout();
    QTextLine l = line->layout->createLine();
    if (l.isValid()) {
        // The huge width leaves room for the whole text. Position zero makes glyph positions
        // relative to the line's own top left corner, so Compute can place the line through x and
        // top without laying it out again.
        l.setLineWidth(1.0e6);
        l.setPosition(QPointF(0, 0));
    }
    line->layout->endLayout();
    line->width = l.isValid() ? static_cast<float>(l.naturalTextWidth()) : 0.0f;
    line->widthTrailing = l.isValid() ? static_cast<float>(l.horizontalAdvance()) : 0.0f;
}

// Lines and metrics are computed on demand: setters that affect geometry call Changed, which sets
// m_dirty, and GetMetrics and Draw run Compute before reading the results. A new setter of that
// kind must call Changed too, or callers get the old lines.
class TextLayoutQt final : public FormatMethods<TextLayout> {
public:
    TextLayoutQt(const FormatState& state, QString text, float maxWidth, float maxHeight)
        : FormatMethods(state),
          m_text(std::move(text)),
          m_maxWidth(maxWidth),
          m_maxHeight(maxHeight) {}

    Result SetMaxWidth(float width) override {
        // The negated comparison also refuses NaN, which width < 0 would let through.
        if (!(width >= 0.0f))
            return kInvalidArg;
        m_maxWidth = width;
        Changed();
        return kOk;
    }
    Result SetMaxHeight(float height) override {
        if (!(height >= 0.0f))
            return kInvalidArg;
        m_maxHeight = height;
        Changed();
        return kOk;
    }
    Result SetDrawingEffect(Unknown* effect, TextRange range) override {
        // Needs no call to Changed: effects are looked up during Draw and don't move a glyph.
        m_effects.push_back({range, Ref<Unknown>(effect)});
        return kOk;
    }
    Result GetMetrics(TextMetrics* metrics) override {
        if (metrics == nullptr)
            return kPointer;
        Compute();
        *metrics = m_metrics;
        return kOk;
    }
    Result Draw(void* context, TextRenderer* renderer, float originX, float originY) override {
        if (renderer == nullptr)
            return kPointer;
        Compute();
        for (const Line& line : m_lines) {
            const QTextLine l = line.layout->lineAt(0);
            if (!l.isValid())
                continue;
            // One call per stretch of the line that shares a drawing effect.
            int from = 0;
            while (from < line.text.size()) {
                // With an effect on bc alone, the text abcd is drawn as a, bc and d. Effects are
                // compared by pointer, so neighbouring ranges with the same object are drawn as
                // one stretch.
                Unknown* effect = EffectAt(line, from);
                int to = from + 1;
                while (to < line.text.size() && EffectAt(line, to) == effect)
                    ++to;
                const Result r = DrawRuns(context, renderer, line, l.glyphRuns(from, to - from),
                                          originX, originY, effect, from);
                if (Failed(r))
                    return r;
                from = to;
            }
        }
        return kOk;
    }

protected:
    void Changed() override { m_dirty = true; }
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kTextLayout)
            return static_cast<TextLayout*>(this);
        return FormatMethods::Cast(id);
    }

private:
    Unknown* EffectAt(const Line& line, int pos) const {
        if (pos >= line.keep)
            return nullptr;  // the trimming sign carries no effect
        // Ranges count in the whole text, so the line's start is added: character 2 of a line
        // starting at 10 is looked up as 12.
        const uint32_t source = static_cast<uint32_t>(line.sourceStart + pos);
        Unknown* found = nullptr;
        // The search runs to the end because a later range overrides an earlier one. The range
        // test subtracts rather than adding start and length, so a very large length can't
        // overflow the 32-bit sum.
        for (const Effect& e : m_effects)
            if (source >= e.range.startPosition && source - e.range.startPosition < e.range.length)
                found = e.effect.get();
        return found;
    }

    // Converts Qt's absolute glyph positions into an origin plus advances and offsets. A stretch
    // can give several runs, for instance where a fallback font supplies some characters, and each
    // is drawn with its own face.
    Result DrawRuns(void* context, TextRenderer* renderer, const Line& line,
                    const QList<QGlyphRun>& runs, float originX, float originY, Unknown* effect,
                    int from) {
        for (const QGlyphRun& run : runs) {
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            if (indexes.isEmpty() || positions.size() != indexes.size())
                continue;
            const QRawFont raw = run.rawFont();
            const int n = static_cast<int>(indexes.size());
            std::vector<uint16_t> glyphs(n);
            std::vector<float> advances(n);
            std::vector<GlyphOffset> offsets(n);
            for (int i = 0; i < n; ++i) {
                glyphs[i] = static_cast<uint16_t>(indexes[i]);
                offsets[i].ascenderOffset = static_cast<float>(positions[0].y() - positions[i].y());
                // The distance to the next glyph includes kerning and shaping: x positions 10, 18
                // and 25 give advances 8 and 7. The last glyph has no neighbour, so its advance
                // comes from the font.
                if (i + 1 < n) {
                    advances[i] = static_cast<float>(positions[i + 1].x() - positions[i].x());
                } else {
                    const QList<QPointF> last =
                        raw.advancesForGlyphIndexes(QList<quint32>{indexes[i]});
                    advances[i] = last.isEmpty() ? 0.0f : static_cast<float>(last[0].x());
                }
            }
            FontFaceImpl* face = new FontFaceImpl(raw);
            GlyphRun glyphRun;
            glyphRun.fontFace = face;
            glyphRun.fontEmSize = static_cast<float>(raw.pixelSize());
            glyphRun.glyphCount = static_cast<uint32_t>(n);
            glyphRun.glyphIndices = glyphs.data();
            glyphRun.glyphAdvances = advances.data();
            glyphRun.glyphOffsets = offsets.data();
            // Qt gives the glyphs in visual order, left to right.
            glyphRun.bidiLevel = 0;
            GlyphRunDescription description;
            description.string = reinterpret_cast<const char16_t*>(line.text.constData()) + from;
            description.stringLength = static_cast<uint32_t>(line.text.size() - from);
            description.textPosition = static_cast<uint32_t>(line.sourceStart + from);
            const Result r = renderer->DrawGlyphRun(
                context, originX + line.x + static_cast<float>(positions[0].x()),
                originY + line.top + static_cast<float>(positions[0].y()), MeasuringMode::kNatural,
                &glyphRun, &description, effect);
            // Released before the result is tested, so a failed call doesn't leak the face. The
            // glyph arrays end with this loop pass; a renderer that keeps the face needs its own
            // reference, and must copy the arrays.
            face->Release();
            if (Failed(r))
                return r;
        }
        return kOk;
    }

    // Where each paragraph of the text breaks into lines: (start, length).
    std::vector<std::pair<int, int>> BreakLines(const QFont& font) const {
        std::vector<std::pair<int, int>> out;
        int start = 0;
        // The test is <= so that empty text still gives one line and a final newline adds an empty
        // one. The four characters a, CR, LF, b give (0, 1) and (3, 1).
        while (start <= m_text.size()) {
            int end = m_text.indexOf(u'\n', start);
            if (end < 0)
                end = static_cast<int>(m_text.size());
            int length = end - start;
            if (length > 0 && m_text[start + length - 1] == u'\r')
                --length;
            if (m_state.wrapping == WordWrapping::kNoWrap || length == 0) {
                out.emplace_back(start, length);
            } else {
                QTextLayout layout(m_text.mid(start, length), font);
                QTextOption option;
                option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                option.setUseDesignMetrics(true);
                layout.setTextOption(option);
                layout.beginLayout();
                for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
                    // The width must be set before the next createLine, which continues where this
                    // line ends. Line starts count from the paragraph, so 4 in a paragraph
                    // starting at 6 is stored as 10.
                    l.setLineWidth(std::max(m_maxWidth, 0.0f));
                    out.emplace_back(start + l.textStart(), l.textLength());
                }
                layout.endLayout();
            }
            start = end + 1;
        }
        return out;
    }

    // Cuts the line until it and the sign fit the width.
    void Trim(const QFont& font, Line* line) const {
        const bool sign = m_state.sign.get() != nullptr;
        const QString source = line->text;
        // Tries a cut with the sign already attached, so room for it is included. The 0.01
        // tolerance matches the test in Compute and absorbs float rounding.
        auto fits = [&](int keep) {
            Line probe;
            probe.text = source.left(keep);
            if (sign)
                probe.text.append(QChar(kEllipsis));
            LayOutLine(font, &probe);
            return probe.width <= m_maxWidth + 0.01f;
        };
        // Binary search for the longest cut that fits. Zero is accepted without a trial, so a
        // width too narrow even for the sign still yields the sign alone.
        int lo = 0, hi = static_cast<int>(source.size()) - 1;  // the whole line does not fit
        while (lo < hi) {
            // Rounding up is needed to finish: with lo 3 and hi 4, rounding down would try 3 again
            // and again, while 4 settles it either way.
            const int mid = (lo + hi + 1) / 2;
            if (fits(mid))
                lo = mid;
            else
                hi = mid - 1;
        }
        int keep = lo;
        if (m_state.trimming.granularity == TrimmingGranularity::kWord) {
            // Looks one character past the cut, so a word ending exactly there is kept: for "red
            // green", cuts at 3 and at 6 both give 3. Without a space, or with one only at the
            // start, the cut stays inside the word.
            const int space = static_cast<int>(source.left(keep + 1).lastIndexOf(u' '));
            keep = space > 0 ? space : keep;
        }
        // A cut between the halves of a surrogate pair would leave half a character, so the first
        // half goes too.
        if (keep > 0 && source[keep - 1].isHighSurrogate())
            --keep;
        while (keep > 0 && m_state.trimming.granularity == TrimmingGranularity::kWord &&
               source[keep - 1] == u' ')
            --keep;
        line->keep = keep;
        line->text = source.left(keep);
        if (sign)
            line->text.append(QChar(kEllipsis));
        LayOutLine(font, line);
    }

    // Works in two passes: the first breaks, measures and trims the lines, the second places them,
    // because vertical alignment needs the number of lines. It returns at once if nothing has
    // changed since the last run.
    void Compute() {
        if (!m_dirty)
            return;
        m_dirty = false;
        m_lines.clear();
        const QFont font = MakeFont(m_state);
        const QFontMetricsF fm(font);
        const float lineHeight = static_cast<float>(fm.lineSpacing());
        for (const auto& [start, length] : BreakLines(font)) {
            Line line;
            line.text = m_text.mid(start, length);
            line.sourceStart = start;
            line.keep = length;
            LayOutLine(font, &line);
            if (m_state.trimming.granularity != TrimmingGranularity::kNone &&
                line.width > m_maxWidth + 0.01f && length > 0)
                Trim(font, &line);
            m_lines.push_back(std::move(line));
        }
        const float total = lineHeight * static_cast<float>(m_lines.size());
        float top = 0.0f;
        // Two lines of height 15 in a box of height 50 start at 10 when centred and at 20 when
        // far. Text taller than the box gets a negative top and extends above it.
        if (m_state.paragraphAlign == ParagraphAlignment::kCenter)
            top = (m_maxHeight - total) / 2.0f;
        else if (m_state.paragraphAlign == ParagraphAlignment::kFar)
            top = m_maxHeight - total;
        float left = 0.0f, width = 0.0f, widthTrailing = 0.0f;
        bool first = true;
        for (Line& line : m_lines) {
            if (m_state.textAlign == TextAlignment::kCenter)
                line.x = (m_maxWidth - line.width) / 2.0f;
            else if (m_state.textAlign == TextAlignment::kTrailing)
                line.x = m_maxWidth - line.width;
            line.top = top;
            top += lineHeight;
            // The first line sets left outright; a minimum against the initial 0 would hide the
            // positive x of centred or trailing lines.
            left = first ? line.x : std::min(left, line.x);
            width = std::max(width, line.width);
            widthTrailing = std::max(widthTrailing, line.widthTrailing);
            first = false;
        }
        m_metrics = TextMetrics{};
        m_metrics.left = left;
        m_metrics.top = m_lines.empty() ? 0.0f : m_lines.front().top;
        m_metrics.width = width;
        m_metrics.widthIncludingTrailingWhitespace = widthTrailing;
        m_metrics.height = total;
        m_metrics.layoutWidth = m_maxWidth;
        m_metrics.layoutHeight = m_maxHeight;
        m_metrics.lineCount = static_cast<uint32_t>(m_lines.size());
    }

    QString m_text;
    float m_maxWidth;
    float m_maxHeight;
    std::vector<Effect> m_effects;  // later ranges win where they overlap
    std::vector<Line> m_lines;
    TextMetrics m_metrics;
    bool m_dirty = true;
};

Result NewFormat(const std::string& family, FontWeight weight, FontStyle style, FontStretch stretch,
                 float size, const std::string& locale, TextFormat** format) {
    if (format == nullptr)
        return kPointer;
    // The negated size test refuses NaN along with zero and negative sizes. All checks come before
    // the allocation, so *format is written only on success.
    if (!(size > 0.0f) || size > 32768.0f || weight < 1 || weight > 999 ||
        static_cast<int>(style) < 0 || static_cast<int>(style) > 2 ||
        static_cast<int>(stretch) < 1 || static_cast<int>(stretch) > 9)
        return kInvalidArg;
    FormatState state;
    state.family = family;
    state.weight = weight;
    state.style = style;
    state.stretch = stretch;
    state.size = size;
    state.locale = locale;
    *format = new TextFormatQt(state);
    return kOk;
}

class WriteFactoryQt final : public ComObject<WriteFactory> {
public:
    Result CreateTextFormat(const std::string& family, FontWeight weight, FontStyle style,
                            FontStretch stretch, float size, const std::string& locale,
                            TextFormat** format) override {
        return NewFormat(family, weight, style, stretch, size, locale, format);
    }
    Result CreateTextLayout(const char* utf8, uint32_t length, TextFormat* format, float maxWidth,
                            float maxHeight, TextLayout** layout) override {
        return CreateLayout(utf8, length, format, maxWidth, maxHeight, layout);
    }
    Result CreateEllipsisTrimmingSign(TextFormat* format, InlineObject** sign) override {
        if (format == nullptr || sign == nullptr)
            return kPointer;
        *sign = new EllipsisSignQt();
        return kOk;
    }

protected:
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kWriteFactory)
            return static_cast<WriteFactory*>(this);
        return ComObject::Cast(id);
    }
};

}  // namespace

Result CreateLayout(const char* utf8, uint32_t length, TextFormat* format, float maxWidth,
                    float maxHeight, TextLayout** layout) {
    if (format == nullptr || layout == nullptr || (utf8 == nullptr && length > 0))
        return kPointer;
    // The format's state is read through FormatHolder, so a TextFormat implemented without it is
    // refused.
    auto* holder = dynamic_cast<FormatHolder*>(format);
    if (holder == nullptr)
        return kInvalidArg;
    if (!(maxWidth >= 0.0f) || !(maxHeight >= 0.0f))
        return kInvalidArg;
    // The length counts UTF-8 bytes, but from here on positions count UTF-16 units: é is two bytes
    // and one position. Null text with length zero gives a layout with one empty line.
    QString text = QString::fromUtf8(utf8, static_cast<qsizetype>(length));
    *layout = new TextLayoutQt(holder->State(), std::move(text), maxWidth, maxHeight);
    return kOk;
}

}  // namespace qt

// Call this after the QGuiApplication is built: with no application object, or a plain
// QCoreApplication, the cast gives null and the result is kNotInitialized.
Result CreateWriteFactory(WriteFactory** factory) {
    if (factory == nullptr)
        return kPointer;
    // Fonts come from the application's font database.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return kNotInitialized;
    *factory = new qt::WriteFactoryQt();
    return kOk;
}

}  // namespace pv::gfx

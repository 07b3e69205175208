// vaskoro-layout: runs one chart layout on a scan result file and prints its pieces as JSON, for
// debugging, benchmarks and checks against other implementations.
//
//   vaskoro-layout KIND RESULT.json [--width W] [--height H] [--size-mode logical|onDisk]
//                  [--free BYTES] [--palette NAME] [--scheme light|dark] [--repeat N]
//
// KIND: sunburst, icicle, treemap, circles, voronoi or tree. The file's root is the displayed
// root. Output: {"kind": KIND, "items": [...]} in drawing order; with --repeat N the layout runs
// N times and the median time in milliseconds goes to standard error.

#include "core/ScanSerialization.h"
#include "diagrams/CirclePacking.h"
#include "diagrams/DiagramPalette.h"
#include "diagrams/Icicle.h"
#include "diagrams/Sunburst.h"
#include "diagrams/Theme.h"
#include "diagrams/TreeList.h"
#include "diagrams/Treemap.h"
#include "diagrams/Voronoi.h"
#include "l10n/L10n.h"

#include <rapidjson/ostreamwrapper.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace
{

using namespace vaskoro;
using namespace vaskoro::diagrams;
using Writer = rapidjson::Writer<rapidjson::OStreamWrapper>;

// Command-line settings, with the defaults used when an option is absent.
struct Options {
    std::string kind;
    std::string resultPath;
    double width = 900;
    double height = 600;
    core::SizeMode sizeMode = core::SizeMode::logical;
    // Left empty unless --free is given. When empty, main adds no free-space node.
    std::optional<std::int64_t> freeBytes;
    DiagramPalette palette = DiagramPalette::standard;
    ColorScheme scheme = ColorScheme::light;
    // Zero means run the layout once and print no timing.
    int repeat = 0;
};

// Printed after every argument error, whatever the reason.
constexpr char kUsage[] = "usage: vaskoro-layout sunburst|icicle|treemap|circles|voronoi|tree RESULT.json\n"
                          "         [--width W] [--height H] [--size-mode logical|onDisk] [--free BYTES]\n"
                          "         [--palette NAME] [--scheme light|dark] [--repeat N]\n";

// Succeeds only if from_chars consumes the whole string. "12px", an empty string and out-of-range
// values all return false.
template<class Number> bool parseNumber(const std::string& text, Number& value)
{
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Any argument that begins with "--" takes the next argument as its value, even one that itself
// begins with "--". So "--width --height" fails as a bad width. Options and the two positionals
// may come in any order, and a repeated option keeps its last value. On failure, error holds the
// reason and the result is empty.
std::optional<Options> parseArguments(int argc, char** argv, std::string& error)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            positional.push_back(arg);
            continue;
        }
        if (i + 1 >= args.size()) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        const std::string& value = args[++i];
        bool ok = true;
        if (arg == "--width") {
            ok = parseNumber(value, options.width) && options.width > 0;
        } else if (arg == "--height") {
            ok = parseNumber(value, options.height) && options.height > 0;
        } else if (arg == "--size-mode") {
            // The value_or fallbacks here and below never reach the output, because a failed parse
            // returns before Options is used.
            const auto mode = core::sizeModeFromRaw(value);
            ok = mode.has_value();
            options.sizeMode = mode.value_or(core::SizeMode::logical);
        } else if (arg == "--free") {
            std::int64_t bytes = 0;
            ok = parseNumber(value, bytes) && bytes >= 0;
            options.freeBytes = bytes;
        } else if (arg == "--palette") {
            const auto palette = paletteFromRaw(value);
            ok = palette.has_value();
            options.palette = palette.value_or(DiagramPalette::standard);
        } else if (arg == "--scheme") {
            ok = value == "light" || value == "dark";
            options.scheme = value == "dark" ? ColorScheme::dark : ColorScheme::light;
        } else if (arg == "--repeat") {
            ok = parseNumber(value, options.repeat) && options.repeat > 0;
        } else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        if (!ok) {
            error = "bad value for " + arg + ": " + value;
            return std::nullopt;
        }
    }
    static const std::vector<std::string> kinds { "sunburst", "icicle", "treemap", "circles", "voronoi", "tree" };
    // Exactly two positionals are required, and the first must be one of the six kinds. Extra or
    // missing positionals get the same message.
    if (positional.size() != 2 || std::find(kinds.begin(), kinds.end(), positional[0]) == kinds.end()) {
        error = "expected a KIND and a RESULT.json";
        return std::nullopt;
    }
    options.kind = positional[0];
    options.resultPath = positional[1];
    return options;
}

// Numbers with every significant digit, so two implementations can be compared exactly.
void number(Writer& writer, double value)
{
    if (!std::isfinite(value)) {
        writer.Null();
        return;
    }
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%.17g", value);
    writer.RawValue(text, static_cast<std::size_t>(length), rapidjson::kNumberType);
}

void string(Writer& writer, std::string_view text)
{
    // Node paths and names go through core::toValidUtf8 before being written as JSON strings.
    const std::string valid = core::toValidUtf8(text);
    writer.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

void key(Writer& writer, const char* name)
{
    writer.Key(name);
}

std::string hexColor(Rgb color)
{
    // Each channel is clamped to [0, 1], scaled by 255 and rounded, so 0.5 becomes 128, written
    // "80". Eight bytes hold "#" plus six hex digits and the terminator.
    auto channel = [](double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(color.r), channel(color.g), channel(color.b));
    return text;
}

// The fields every kind prints; `color` is null for the free space.
void common(
    Writer& writer, const core::FileNode& node, int depth, int colorIndex, double hueShift, std::optional<Rgb> color)
{
    key(writer, "path");
    string(writer, node.path());
    key(writer, "name");
    string(writer, node.name());
    key(writer, "special");
    if (const auto special = node.special()) {
        using Kind = core::SpecialKind::Kind;
        // Any special kind other than more or free prints as "small".
        writer.String(special->kind == Kind::more ? "more" : special->kind == Kind::free ? "free" : "small");
    } else {
        writer.Null();
    }
    key(writer, "depth");
    writer.Int(depth);
    key(writer, "colorIndex");
    writer.Int(colorIndex);
    key(writer, "hueShift");
    number(writer, hueShift);
    key(writer, "color");
    if (color)
        string(writer, hexColor(*color));
    else
        writer.Null();
}

// The fill colour of a diagram piece by its colour identity.
std::optional<Rgb> pieceColor(int colorIndex, int depth, double hueShift, ColorScheme scheme)
{
    // Free space gets no colour, so common writes null. Small-object pieces take one scheme colour
    // regardless of index and depth. All others come from Theme::color.
    if (colorIndex == kFreeSpaceColor)
        return std::nullopt;
    if (colorIndex == kSmallObjectsColor)
        return Theme::smallObjects(scheme);
    return Theme::color(colorIndex, depth, scheme, hueShift);
}

void optionalInt(Writer& writer, std::optional<int> value)
{
    if (value)
        writer.Int(*value);
    else
        writer.Null();
}

void points(Writer& writer, const VPolygon& polygon)
{
    writer.StartArray();
    for (const VPoint& point : polygon) {
        writer.StartArray();
        number(writer, point.x);
        number(writer, point.y);
        writer.EndArray();
    }
    writer.EndArray();
}

// Runs `layout` once, or `repeat` times reporting the median, and returns the last result.
template<class Result> Result timed(int repeat, const std::function<Result()>& layout)
{
    // With repeat at zero or below, the layout runs once and nothing goes to standard error.
    if (repeat <= 0)
        return layout();
    std::vector<double> milliseconds;
    // Result must be default-constructible, because the value returned is whatever the last run
    // assigned.
    Result result;
    for (int i = 0; i < repeat; ++i) {
        const auto start = std::chrono::steady_clock::now();
        result = layout();
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const std::size_t middle = milliseconds.size() / 2;
    // For 3 sorted runs the median is the second. For 4 it is the mean of the second and third.
    const double median
        = milliseconds.size() % 2 ? milliseconds[middle] : (milliseconds[middle - 1] + milliseconds[middle]) / 2;
    std::fprintf(stderr, "%.6f\n", median);
    return result;
}

// Only the layout call inside timed is measured. Writing the JSON is not. The kind was already
// validated, so the final else handles "tree".
void writeItems(Writer& writer, const Options& options, core::FileNode& root)
{
    const ColorScheme scheme = options.scheme;
    writer.StartArray();
    if (options.kind == "sunburst" || options.kind == "icicle") {
        // Icicle reuses the sunburst arcs and only maps each one to a rectangle. Both kinds
        // therefore list the same pieces in the same order.
        const auto arcs = timed<std::vector<Arc>>(options.repeat, [&] { return SunburstLayout::arcs(root); });
        // Row height comes from the requested height split over IcicleLayout::kRows rows. The
        // width is passed to rect separately.
        const double band = IcicleLayout::bandHeight(options.height, IcicleLayout::kRows);
        for (const Arc& arc : arcs) {
            writer.StartObject();
            common(writer, *arc.node, arc.depth, arc.colorIndex, arc.hueShift,
                pieceColor(arc.colorIndex, arc.depth, arc.hueShift, scheme));
            if (options.kind == "sunburst") {
                key(writer, "a0");
                number(writer, arc.a0);
                key(writer, "a1");
                number(writer, arc.a1);
            } else {
                const Rect rect = IcicleLayout::rect(arc, options.width, band);
                key(writer, "x");
                number(writer, rect.x);
                key(writer, "y");
                number(writer, rect.y);
                key(writer, "w");
                number(writer, rect.width);
                key(writer, "h");
                number(writer, rect.height);
            }
            key(writer, "depthEnd");
            optionalInt(writer, arc.depthEnd);
            writer.EndObject();
        }
    } else if (options.kind == "treemap") {
        const Rect area { 0, 0, options.width, options.height };
        const auto tiles = timed<std::vector<Tile>>(options.repeat, [&] { return TreemapLayout::tiles(root, area); });
        for (const Tile& tile : tiles) {
            writer.StartObject();
            common(writer, *tile.node, tile.depth, tile.colorIndex, tile.hueShift,
                pieceColor(tile.colorIndex, tile.depth, tile.hueShift, scheme));
            key(writer, "x");
            number(writer, tile.rect.x);
            key(writer, "y");
            number(writer, tile.rect.y);
            key(writer, "w");
            number(writer, tile.rect.width);
            key(writer, "h");
            number(writer, tile.rect.height);
            key(writer, "nested");
            writer.Bool(tile.nested);
            key(writer, "header");
            writer.Bool(tile.header);
            writer.EndObject();
        }
    } else if (options.kind == "circles") {
        const auto items = timed<std::vector<CircleItem>>(options.repeat, [&] { return CirclePacking::layout(root); });
        for (const CircleItem& item : items) {
            writer.StartObject();
            common(writer, *item.node, item.depth, item.colorIndex, item.hueShift,
                pieceColor(item.colorIndex, item.depth, item.hueShift, scheme));
            key(writer, "cx");
            number(writer, item.cx);
            key(writer, "cy");
            number(writer, item.cy);
            key(writer, "r");
            number(writer, item.r);
            key(writer, "nested");
            writer.Bool(item.nested);
            writer.EndObject();
        }
    } else if (options.kind == "voronoi") {
        const auto cells = timed<std::vector<VoronoiCell>>(options.repeat, [&] { return VoronoiLayout::cells(root); });
        for (const VoronoiCell& cell : cells) {
            writer.StartObject();
            common(writer, *cell.node, cell.depth, cell.colorIndex, cell.hueShift,
                pieceColor(cell.colorIndex, cell.depth, cell.hueShift, scheme));
            key(writer, "poly");
            points(writer, cell.poly);
            key(writer, "centroid");
            writer.StartArray();
            number(writer, cell.centroid.x);
            number(writer, cell.centroid.y);
            writer.EndArray();
            key(writer, "area");
            number(writer, cell.area);
            key(writer, "nested");
            writer.Bool(cell.nested);
            writer.EndObject();
        }
    } else {
        // Every folder expanded, so the whole tree is listed.
        ExpandedSet expanded;
        // Recursively adds every non-aggregate directory below root to the expanded set, so
        // TreeList lists the whole tree. Aggregate pieces such as rest nodes are never descended
        // into.
        std::function<void(const core::FileNode&)> expandAll = [&](const core::FileNode& node) {
            for (const auto& child : node.children()) {
                if (child->isDirectory() && !child->isAggregate()) {
                    expanded.insert(child->id());
                    expandAll(*child);
                }
            }
        };
        expandAll(root);
        const auto rows = timed<std::vector<Row>>(options.repeat, [&] { return TreeList::rows(root, expanded); });
        for (const Row& row : rows) {
            // The bar colour is a variant. Only its Rgb alternative becomes a printed colour; any
            // other alternative prints null.
            const BarColor bar = TreeList::barColor(row, scheme);
            std::optional<Rgb> color;
            if (const Rgb* rgb = std::get_if<Rgb>(&bar))
                color = *rgb;
            writer.StartObject();
            common(writer, *row.node, row.depth, row.colorIndex, row.hueShift, color);
            key(writer, "parentSize");
            writer.Int64(row.parentSize);
            writer.EndObject();
        }
    }
    writer.EndArray();
}

} // namespace

// Exit codes: 2 for bad arguments, 1 for an unreadable result file or a failed write to standard
// output, 0 otherwise.
int main(int argc, char** argv)
{
    std::string error;
    const auto options = parseArguments(argc, argv, error);
    if (!options) {
        std::cerr << "vaskoro-layout: " << error << '\n' << kUsage;
        return 2;
    }
    // The language and palette are set once, before any layout or colour lookup runs.
    l10n::L10n::setCurrent(l10n::AppLanguage::german);
    Theme::setSelectedPalette(options->palette);

    const core::TreeReadResult read = core::readScanTreeFile(options->resultPath);
    if (!read.value) {
        std::cerr << "vaskoro-layout: " << options->resultPath << ": " << read.error << '\n';
        return 1;
    }
    const core::NodePtr root = read.value->root;
    if (options->freeBytes) {
        // The free node takes the root's path, has no parent and is marked aggregate with
        // SpecialKind::free. It is attached through setFreeSpace and setFreeNode, not added to the
        // children list.
        auto free = core::FileNode::create(root->path(), false, nullptr, std::nullopt, true, core::SpecialKind::free());
        free->setSizes(*options->freeBytes, *options->freeBytes);
        root->setFreeSpace(*options->freeBytes);
        root->setFreeNode(free);
    }
    // As switching the size mode does in the program: publish it, then re-sort every folder.
    core::FileNode::setSizeMode(options->sizeMode);
    // The re-sort runs even in the default logical mode, so children come out ordered by the
    // active mode rather than as stored in the file.
    root->resortChildren();

    rapidjson::OStreamWrapper out(std::cout);
    Writer writer(out);
    writer.StartObject();
    key(writer, "kind");
    string(writer, options->kind);
    key(writer, "items");
    writeItems(writer, *options, *root);
    writer.EndObject();
    // The trailing newline ends the single JSON line. The stream state checked next also covers
    // this write.
    std::cout << '\n';
    // A failed write to standard output, for example to a closed pipe, turns into exit code 1 even
    // though the JSON was produced.
    return std::cout ? 0 : 1;
}

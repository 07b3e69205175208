/*
 * Writes scan results as compact JSON and reads them back, either into a tree of NodeDTO records
 * or straight into a FileNode tree. ResultWriter builds text in a buffer that it hands to a string
 * or a file descriptor about every mebibyte; a string that is not valid UTF-8 is written
 * sanitised, with its raw bytes in hex under a companion "pb" or "nb" key. Reading runs
 * RapidJSON's iterative in-place SAX parser into ResultHandler, which keeps a stack of frames,
 * checks each key's type, each required key and the nesting depth, and stops at the first error.
 * The public entry points first copy the text, or read the file, into a zero-padded buffer.
 */
#include "ScanSerialization.h"

#include <rapidjson/encodings.h>
#include <rapidjson/error/en.h>
#include <rapidjson/internal/itoa.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vaskoro::core
{

namespace
{

// ---- UTF-8 and the hex form of raw bytes ----

struct DiscardingStream {
    using Ch = char;
    // Validate needs an output to copy the checked bytes into; this one discards them.
    void Put(char) { }
};

bool isValidUtf8(std::string_view text)
{
    // All-ASCII text is always valid, which skips the per-character validation for the common
    // case.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return true;
    rapidjson::MemoryStream input(text.data(), text.size());
    DiscardingStream sink;
    // Each Validate call consumes one encoded character, so the loop runs until the stream
    // position reaches the end.
    while (input.Tell() < text.size()) {
        if (!rapidjson::UTF8<>::Validate(input, sink))
            return false;
    }
    return true;
}

// Valid sequences copied, every other byte replaced by U+FFFD.
std::string sanitizedUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size()) {
        // A fresh stream starts at byte i; after a successful Validate its Tell() is the length of
        // the sequence just checked.
        rapidjson::MemoryStream input(text.data() + i, text.size() - i);
        rapidjson::GenericStringBuffer<rapidjson::UTF8<>> sink;
        if (rapidjson::UTF8<>::Validate(input, sink)) {
            out.append(sink.GetString(), sink.GetSize());
            i += input.Tell();
        } else {
            // The replacement comes from the comment above; i moves one byte whatever Validate
            // consumed, so each bad byte gives its own replacement.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// Lower-case, high nibble first: the byte 0x3A becomes "3a".
std::string toHex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

// Upper-case digits are accepted as well, although toHex writes only lower-case.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Odd length or any non-hex digit gives nullopt; an empty input gives an empty string.
std::optional<std::string> fromHex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexValue(hex[i]);
        const int low = hexValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>((high << 4) | low);
    }
    return bytes;
}

// ---- Writing ----

struct StringOutput {
    void append(const char* data, std::size_t size) { text.append(data, size); }
    std::string text;
};

// Retries on EINTR and stops at the first other failure; once ok is false, later appends write
// nothing, so the caller checks ok once at the end.
struct FdOutput {
    void append(const char* data, std::size_t size)
    {
        while (ok && size > 0) {
            const ssize_t written = ::write(fd, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            // A zero-byte write also ends the loop as a failure, so it cannot spin.
            if (written <= 0) {
                ok = false;
                break;
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
    }
    int fd;
    bool ok = true;
};

// The fields of one node as written, whatever it is read from.
struct NodeFields {
    std::string path;
    std::optional<std::string> name;
    bool isDirectory = false;
    bool isAggregate = false;
    std::int64_t onDisk = 0;
    std::int64_t logical = 0;
    std::optional<std::int64_t> specialKind;
    std::optional<std::int64_t> specialCount;
};

// "/" yields "/" itself because its last component is empty.
std::string_view derivedName(std::string_view path)
{
    const auto component = lastPathComponent(path);
    return component.empty() ? path : component;
}

// A name is recorded only when it differs from what a reader would derive from the path; synthetic
// nodes never get one.
NodeFields fieldsOf(const FileNode& node)
{
    NodeFields fields;
    fields.path = node.path();
    if (const auto special = node.special()) {
        fields.specialKind = static_cast<std::int64_t>(special->kind);
        if (special->kind == SpecialKind::Kind::more)
            fields.specialCount = special->count;
    } else if (auto name = node.baseName(); name != derivedName(fields.path)) {
        fields.name = std::move(name);
    }
    fields.isDirectory = node.isDirectory();
    fields.isAggregate = node.isAggregate();
    fields.onDisk = node.onDisk();
    fields.logical = node.logical();
    return fields;
}

// Writes the result file, compact, "/" as "\/", strings escaped as RapidJSON escapes them,
// from records or straight from a tree. A tree is written without a path string per node:
// each folder path is escaped once, and a child's text is its folder's escaped path (copied)
// plus its escaped name. Paths repeat their folder's path, so this is most of the output.
template<class Output> class ResultWriter
{
public:
    // The reserve covers the flush threshold plus room for text written past it, because the size
    // is checked only when a node closes.
    explicit ResultWriter(Output& output)
        : m_output(output)
    {
        m_buffer.reserve(kFlushAt + 4096);
    }

    // Keys come in the order root, denied, deniedPermission, deniedProtected, count, bytes; only
    // the final flush makes sure all text reaches the output.
    template<class Node> void writeResult(const Node& root, const ScanTotals& totals)
    {
        m_buffer += "{\"root\":";
        // The root has no parent text, so its folder path is escaped from scratch.
        writeNode(root, nullptr);
        m_buffer += ",\"denied\":[";
        for (std::size_t i = 0; i < totals.denied.size(); ++i) {
            m_buffer += i == 0 ? "{" : ",{";
            writeString("path", "pb", totals.denied[i].path);
            m_buffer += totals.denied[i].isPermission ? ",\"isPermission\":true}" : ",\"isPermission\":false}";
        }
        m_buffer += ']';
        writeInteger("deniedPermission", totals.deniedPermission);
        writeInteger("deniedProtected", totals.deniedProtected);
        writeInteger("count", totals.count);
        writeInteger("bytes", totals.bytes);
        m_buffer += '}';
        flush();
    }

private:
    // One mebibyte.
    static constexpr std::size_t kFlushAt = std::size_t { 1 } << 20;

    // A folder path as written: its escaped text when it is valid UTF-8.
    struct FolderText {
        // A folder is identified by the address of its shared path string, not by its content.
        const std::string* path = nullptr;
        std::string escaped;
        bool valid = false;
    };

    void writeNode(const FileNode& node, const FolderText* parentText)
    {
        const std::string& dir = *node.sharedFolderPath();
        FolderText own;
        const FolderText* dirText = parentText;
        // File children share their parent folder's string, so the pointers match and the escaped
        // text is reused; folders and synthetic nodes hold their own string and need
        // describeFolder.
        if (!parentText || parentText->path != &dir) {
            describeFolder(dir, parentText, own);
            dirText = &own;
        }

        m_buffer += "{\"p\":\"";
        const std::string& leaf = node.leaf();
        // Marks the byte after the opening quote of the "p" value, so a failed path can be
        // rewound.
        const std::size_t pathStart = m_buffer.size();
        bool pathValid = dirText->valid;
        if (pathValid) {
            m_buffer += dirText->escaped;
            if (!leaf.empty()) {
                // The escaped text of "/" is already "\/", so a child of the root gets no second
                // separator: "/" and "etc" give "\/etc".
                if (dir != "/")
                    m_buffer += "\\/";
                pathValid = appendEscaped(leaf);
            }
        }
        if (pathValid) {
            m_buffer += '"';
        } else {
            // Rewinds over the partial path and the "p" key with its quote, so that writeString
            // rewrites the key with sanitised text plus "pb".
            m_buffer.resize(pathStart - std::strlen("\"p\":\""));
            writeString("p", "pb", node.path());
        }

        // Without a display name the base name is the path's last component, unless a leaf
        // holds a "/" (no scan makes one).
        if (!node.special() && (node.displayName() || leaf.find('/') != std::string::npos)) {
            const std::string name = node.baseName();
            // The name is written only when it differs from the last component of the full path.
            if (name != derivedName(node.path())) {
                m_buffer += ',';
                writeString("n", "nb", name);
            }
        }
        std::optional<std::int64_t> kind, count;
        if (const auto special = node.special()) {
            kind = static_cast<std::int64_t>(special->kind);
            if (special->kind == SpecialKind::Kind::more)
                count = special->count;
        }
        writeFlagsAndSizes(node.isDirectory(), node.isAggregate(), node.onDisk(), node.logical(), kind, count);
        // Passes this node's folder text down, so its file children reuse it; recursion goes as
        // deep as the tree.
        writeChildren(node.children(), [&](const NodePtr& child) { writeNode(*child, dirText); });
    }

    // A record holds its full path: nothing to share with its parent.
    void writeNode(const NodeDTO& node, const void*)
    {
        // A record's p is written in full, with no folder text shared.
        m_buffer += '{';
        writeString("p", "pb", node.p);
        if (node.n) {
            m_buffer += ',';
            writeString("n", "nb", *node.n);
        }
        writeFlagsAndSizes(node.d, node.a, node.o, node.l, node.sk, node.sc);
        writeChildren(node.c, [&](const NodeDTO& child) { writeNode(child, nullptr); });
    }

    void writeFlagsAndSizes(bool isDirectory, bool isAggregate, std::int64_t onDisk, std::int64_t logical,
        std::optional<std::int64_t> specialKind, std::optional<std::int64_t> specialCount)
    {
        m_buffer += isDirectory ? ",\"d\":true" : ",\"d\":false";
        m_buffer += isAggregate ? ",\"a\":true" : ",\"a\":false";
        writeInteger("o", onDisk);
        writeInteger("l", logical);
        if (specialKind)
            writeInteger("sk", *specialKind);
        if (specialCount)
            writeInteger("sc", *specialCount);
    }

    // ,"c":[…]} — the children, then the end of the node.
    template<class Children, class Write> void writeChildren(const Children& children, const Write& write)
    {
        // Every node, file or not, gets a "c" array, because the reader requires that key.
        m_buffer += ",\"c\":[";
        bool first = true;
        for (const auto& child : children) {
            if (!first)
                m_buffer += ',';
            first = false;
            write(child);
        }
        m_buffer += "]}";
        // Checking only at node ends bounds the buffer to about the threshold plus the text
        // written since the last node closed.
        if (m_buffer.size() >= kFlushAt)
            flush();
    }

    // The escaped text of `dir`, built on the parent's when it starts with the parent's path
    // (both valid UTF-8 and split at a character boundary, so the pieces escape separately).
    void describeFolder(const std::string& dir, const FolderText* parentText, FolderText& out)
    {
        out.path = &dir;
        const std::size_t start = m_buffer.size();
        std::string_view rest = dir;
        // Example: parent "/home" with escaped text "\/home" and dir "/home/ann": the buffer gets
        // "\/home" and then only "/ann" is escaped.
        if (parentText && parentText->valid && dir.starts_with(*parentText->path)) {
            m_buffer += parentText->escaped;
            rest.remove_prefix(parentText->path->size());
        }
        // When the rest is not valid UTF-8, out.valid stays false and the caller writes the node's
        // path through writeString.
        out.valid = appendEscaped(rest);
        if (out.valid)
            out.escaped.assign(m_buffer, start);
        // The buffer serves only as scratch here: the escaped text is copied out and the buffer is
        // rewound, so nothing is emitted.
        m_buffer.resize(start);
    }

    // Appends `text` escaped as RapidJSON escapes it, and "/" as "\/"; when it is not valid UTF-8
    // nothing is appended and the answer is false.
    bool appendEscaped(std::string_view text)
    {
        // Computed once at compile time.
        static constexpr auto kClass = [] {
            // 0 copied, 1 escaped, 2 part of a multi-byte sequence
            std::array<std::uint8_t, 256> table {};
            for (std::size_t c = 0; c < 0x20; ++c)
                table[c] = 1;
            table['"'] = table['\\'] = table['/'] = 1;
            for (std::size_t c = 0x80; c < 0x100; ++c)
                table[c] = 2;
            return table;
        }();
        const std::size_t start = m_buffer.size();
        bool multiByte = false;
        const char* run = text.data();
        const char* const end = text.data() + text.size();
        // Bytes that need no escape are collected into runs and appended with one call each.
        for (const char* at = run; at < end; ++at) {
            const auto byte = static_cast<unsigned char>(*at);
            const auto kind = kClass[byte];
            if (kind == 0)
                continue;
            // Bytes at 0x80 and above are copied as they are; their UTF-8 validity is checked in
            // one pass after the loop.
            if (kind == 2) {
                multiByte = true;
                continue;
            }
            m_buffer.append(run, static_cast<std::size_t>(at - run));
            appendEscape(byte);
            run = at + 1;
        }
        m_buffer.append(run, static_cast<std::size_t>(end - run));
        // Validation runs only when a high byte appeared; on failure the buffer returns to where
        // this call began.
        if (multiByte && !isValidUtf8(text)) {
            m_buffer.resize(start);
            return false;
        }
        return true;
    }

    void appendEscape(unsigned char byte)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        m_buffer += '\\';
        switch (byte) {
        case '"':
        case '\\':
        case '/':
            m_buffer += static_cast<char>(byte);
            return;
        case '\b':
            m_buffer += 'b';
            return;
        case '\t':
            m_buffer += 't';
            return;
        case '\n':
            m_buffer += 'n';
            return;
        case '\f':
            m_buffer += 'f';
            return;
        case '\r':
            m_buffer += 'r';
            return;
        default:
            m_buffer += "u00";
            m_buffer += hex[byte >> 4];
            m_buffer += hex[byte & 0xF];
        }
    }

    // "key":"value", with the sanitised text and the raw bytes in hex when it is not UTF-8.
    void writeString(const char* key, const char* rawKey, std::string_view value)
    {
        appendKey(key);
        m_buffer += '"';
        // Example: a value holding the byte 0xFF is written as its sanitised text, then a second
        // key whose value is "ff".
        if (!appendEscaped(value)) {
            appendEscaped(sanitizedUtf8(value));
            m_buffer += "\",";
            appendKey(rawKey);
            m_buffer += '"';
            m_buffer += toHex(value);
        }
        m_buffer += '"';
    }

    void writeInteger(const char* key, std::int64_t value)
    {
        // The leading comma means an integer is never the first key of an object.
        m_buffer += ',';
        appendKey(key);
        char digits[24];
        // i64toa writes the digits without a terminator and returns the end; 24 bytes hold any
        // int64 with its sign.
        const char* end = rapidjson::internal::i64toa(value, digits);
        m_buffer.append(digits, static_cast<std::size_t>(end - digits));
    }

    void appendKey(const char* key)
    {
        m_buffer += '"';
        m_buffer += key;
        m_buffer += "\":";
    }

    void flush()
    {
        m_output.append(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }

    Output& m_output;
    std::string m_buffer;
};

template<class Node> std::string encode(const Node& root, const ScanTotals& totals)
{
    StringOutput output;
    ResultWriter<StringOutput>(output).writeResult(root, totals);
    return std::move(output.text);
}

// ---- Reading ----

enum class Field {
    // A key missing from the current frame's table; its value is skipped.
    unknown,
    // result
    root,
    denied,
    deniedPermission,
    deniedProtected,
    count,
    bytes,
    // node
    p,
    pb,
    n,
    nb,
    d,
    a,
    o,
    l,
    sk,
    sc,
    c,
    // denied folder
    path,
    isPermission,
};

// `skipped` swallows an object or array given under an unknown key, however deeply nested.
enum class Frame { result, node, children, deniedList, deniedFolder, skipped };

// Each field takes one bit of an unsigned; the enum has 20 values, so every shift stays below 32.
constexpr unsigned bit(Field field)
{
    return 1U << static_cast<unsigned>(field);
}

struct FieldName {
    std::string_view name;
    Field field;
};

constexpr FieldName kResultFields[] = {
    { "root", Field::root },
    { "denied", Field::denied },
    { "deniedPermission", Field::deniedPermission },
    { "deniedProtected", Field::deniedProtected },
    { "count", Field::count },
    { "bytes", Field::bytes },
};
// pb appears in both the node and the denied-folder tables, as the raw form of p and of path.
constexpr FieldName kNodeFields[] = {
    { "p", Field::p },
    { "pb", Field::pb },
    { "n", Field::n },
    { "nb", Field::nb },
    { "d", Field::d },
    { "a", Field::a },
    { "o", Field::o },
    { "l", Field::l },
    { "sk", Field::sk },
    { "sc", Field::sc },
    { "c", Field::c },
};
constexpr FieldName kDeniedFields[] = {
    { "path", Field::path },
    { "pb", Field::pb },
    { "isPermission", Field::isPermission },
};

// Keys left out of these masks (n, nb, pb, sk, sc) may be absent or null.
constexpr unsigned kResultRequired = bit(Field::root) | bit(Field::denied) | bit(Field::deniedPermission)
    | bit(Field::deniedProtected) | bit(Field::count) | bit(Field::bytes);
constexpr unsigned kNodeRequired
    = bit(Field::p) | bit(Field::d) | bit(Field::a) | bit(Field::o) | bit(Field::l) | bit(Field::c);
constexpr unsigned kDeniedRequired = bit(Field::path) | bit(Field::isPermission);

// A linear scan, which is enough for tables of at most eleven entries.
template<std::size_t N> Field lookUp(const FieldName (&table)[N], std::string_view key)
{
    for (const auto& entry : table) {
        if (entry.name == key)
            return entry.field;
    }
    return Field::unknown;
}

// Used only for error messages; the first table holding the field supplies its name.
std::string_view nameOf(Field field)
{
    for (const auto& entry : kResultFields)
        if (entry.field == field)
            return entry.name;
    for (const auto& entry : kNodeFields)
        if (entry.field == field)
            return entry.name;
    for (const auto& entry : kDeniedFields)
        if (entry.field == field)
            return entry.name;
    return "?";
}

// A SAX handler that fills a ScanResultDTO and checks every key and type on the way.
class ResultHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ResultHandler>
{
public:
    // With `buildNodes`, nodes become FileNodes as soon as each one is complete (the records of
    // finished nodes are dropped); otherwise the whole tree of records is kept in result.root.
    explicit ResultHandler(bool buildNodes = false)
        : m_buildNodes(buildNodes)
    {
    }

    ScanResultDTO result;
    NodePtr rootNode; // with buildNodes
    std::string error;

    bool Null() { return scalar(Kind::null, 0, {}); }
    bool Bool(bool value) { return scalar(Kind::boolean, value ? 1 : 0, {}); }
    bool Int(int value) { return scalar(Kind::integer, value, {}); }
    bool Uint(unsigned value) { return scalar(Kind::integer, value, {}); }
    bool Int64(std::int64_t value) { return scalar(Kind::integer, value, {}); }
    // Values above the int64 maximum are marked huge, so integer fields report them as out of
    // range instead of wrapping them to negative numbers.
    bool Uint64(std::uint64_t value)
    {
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return scalar(Kind::hugeInteger, 0, {});
        return scalar(Kind::integer, static_cast<std::int64_t>(value), {});
    }
    // A fraction is the wrong type for every integer field; its value is not kept.
    bool Double(double) { return scalar(Kind::fraction, 0, {}); }
    // The parser runs without UTF-8 validation, so each string is checked here.
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        const std::string_view value(text, length);
        if (!isValidUtf8(value))
            return fail("not valid JSON: a string is not UTF-8");
        return scalar(Kind::string, 0, value);
    }

    // The key is held as pending until its value arrives; frames without a key table (skipped,
    // children, denied list) ignore it.
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        const std::string_view key(text, length);
        if (!isValidUtf8(key))
            return fail("not valid JSON: a key is not UTF-8");
        Top& top = m_stack.back();
        switch (top.frame) {
        case Frame::result:
            top.pending = lookUp(kResultFields, key);
            break;
        case Frame::node:
            top.pending = lookUp(kNodeFields, key);
            break;
        case Frame::deniedFolder:
            top.pending = lookUp(kDeniedFields, key);
            break;
        default:
            break;
        }
        return true;
    }

    bool StartObject()
    {
        // The first object of the text becomes the result frame.
        if (m_stack.empty()) {
            m_stack.emplace_back(Frame::result);
            return true;
        }
        Top& top = m_stack.back();
        switch (top.frame) {
        case Frame::skipped:
            ++top.skipDepth;
            return true;
        case Frame::children:
            // When nodes are built, the child fills a scratch record of its own instead of a new
            // entry in the parent's c, so each finished record can be dropped.
            if (m_buildNodes) {
                const std::size_t owner = top.owner;
                return startNode(nullptr, owner);
            }
            // Siblings are parsed one after another, so this record is complete before the next
            // emplace_back can move it.
            return startNode(&top.node->c.emplace_back(), 0);
        case Frame::deniedList:
            result.denied.emplace_back();
            m_stack.emplace_back(Frame::deniedFolder);
            m_stack.back().deniedIndex = result.denied.size() - 1;
            return true;
        default:
            break;
        }
        const Field field = take(top);
        // A repeated root key starts over: the record and any node built from it are reset.
        if (top.frame == Frame::result && field == Field::root) {
            result.root = NodeDTO();
            rootNode.reset();
            return startNode(m_buildNodes ? nullptr : &result.root, 0);
        }
        // An object under an unknown key is skipped whole.
        if (field == Field::unknown) {
            m_stack.emplace_back(Frame::skipped);
            return true;
        }
        return wrongType(field);
    }

    bool EndObject(rapidjson::SizeType)
    {
        if (m_stack.back().frame == Frame::skipped)
            return leaveSkipped();
        // The frame is moved out before the pop so that its scratch record and built children stay
        // alive through assembly.
        Top top = std::move(m_stack.back());
        m_stack.pop_back();
        switch (top.frame) {
        case Frame::result:
            return checkRequired(top, kResultRequired);
        case Frame::node:
            // A valid pb replaces p with the raw bytes; a raw name replaces n only when n itself
            // was present.
            if (top.hasRawPath)
                top.node->p = std::move(top.rawPath);
            if (top.hasRawName && top.node->n)
                top.node->n = std::move(top.rawName);
            --m_nodeDepth;
            if (!checkRequired(top, kNodeRequired))
                return false;
            if (m_buildNodes) {
                // After the pop the top frame is the parent's children array, whose owner index
                // finds the parent's node frame, or the result frame when this is the root.
                NodePtr node = FileNode::assemble(*top.node, std::move(top.built));
                if (m_stack.back().frame == Frame::children)
                    m_stack[m_stack.back().owner].built.push_back(std::move(node));
                else
                    rootNode = std::move(node);
            }
            return true;
        case Frame::deniedFolder:
            if (top.hasRawPath)
                result.denied[top.deniedIndex].path = std::move(top.rawPath);
            return checkRequired(top, kDeniedRequired);
        default:
            return true;
        }
    }

    bool StartArray()
    {
        if (m_stack.empty())
            return fail("the file does not hold a JSON object");
        Top& top = m_stack.back();
        switch (top.frame) {
        case Frame::skipped:
            ++top.skipDepth;
            return true;
        case Frame::children:
            return fail(nodeWhere(top.nodeIndex) + "an element of c is not an object");
        case Frame::deniedList:
            return fail("an element of denied is not an object");
        default:
            break;
        }
        const Field field = take(top);
        // A repeated c discards the children gathered so far.
        if (top.frame == Frame::node && field == Field::c) {
            top.node->c.clear();
            top.built.clear();
            NodeDTO* node = top.node;
            const std::size_t index = top.nodeIndex;
            // An index rather than a pointer, because the frame vector may reallocate as deeper
            // frames are pushed.
            const std::size_t owner = m_stack.size() - 1;
            m_stack.emplace_back(Frame::children);
            m_stack.back().node = node;
            m_stack.back().nodeIndex = index;
            m_stack.back().owner = owner;
            return true;
        }
        if (top.frame == Frame::result && field == Field::denied) {
            result.denied.clear();
            m_stack.emplace_back(Frame::deniedList);
            return true;
        }
        if (field == Field::unknown) {
            m_stack.emplace_back(Frame::skipped);
            return true;
        }
        return wrongType(field);
    }

    bool EndArray(rapidjson::SizeType)
    {
        if (m_stack.back().frame == Frame::skipped)
            return leaveSkipped();
        // Closes a children or denied array.
        m_stack.pop_back();
        return true;
    }

private:
    enum class Kind { null, boolean, integer, hugeInteger, fraction, string };

    struct Top {
        explicit Top(Frame kind)
            : frame(kind)
        {
        }
        Frame frame;
        Field pending = Field::unknown;
        unsigned seen = 0;
        NodeDTO* node = nullptr;
        std::size_t nodeIndex = 0;
        std::size_t deniedIndex = 0;
        int skipDepth = 0;
        bool hasRawPath = false;
        bool hasRawName = false;
        std::string rawPath;
        std::string rawName;
        std::unique_ptr<NodeDTO> scratch; // a node's own fields while its nodes are built
        std::vector<NodePtr> built; // a node's finished children, when building nodes
        std::size_t owner = 0; // of a children array: the stack index of its node
    };

    // `node` is the record to fill, or none to fill a scratch record of the frame's own.
    bool startNode(NodeDTO* node, std::size_t)
    {
        // Counts node frames; the depth check fails before the frame is pushed, and the message
        // names the index the new node would have had.
        if (++m_nodeDepth > kMaxNodeDepth)
            return fail(nodeWhere(m_nodeCount) + "nesting deeper than " + std::to_string(kMaxNodeDepth) + " levels");
        m_stack.emplace_back(Frame::node);
        Top& top = m_stack.back();
        if (!node) {
            top.scratch = std::make_unique<NodeDTO>();
            node = top.scratch.get();
        }
        top.node = node;
        // Nodes are numbered in the order they start, root 0, which is the number error messages
        // use.
        top.nodeIndex = m_nodeCount++;
        return true;
    }

    // A nested object or array inside a skipped value raises skipDepth; the closing bracket at
    // depth 0 pops the frame.
    bool leaveSkipped()
    {
        Top& top = m_stack.back();
        if (top.skipDepth > 0)
            --top.skipDepth;
        else
            m_stack.pop_back();
        return true;
    }

    // The key the value belongs to, marked as seen.
    static Field take(Top& top)
    {
        const Field field = top.pending;
        top.pending = Field::unknown;
        if (field != Field::unknown)
            top.seen |= bit(field);
        return field;
    }

    bool scalar(Kind kind, std::int64_t number, std::string_view text)
    {
        if (m_stack.empty())
            return fail("the file does not hold a JSON object");
        Top& top = m_stack.back();
        switch (top.frame) {
        case Frame::skipped:
            return true;
        case Frame::children:
            return fail(nodeWhere(top.nodeIndex) + "an element of c is not an object");
        case Frame::deniedList:
            return fail("an element of denied is not an object");
        default:
            break;
        }
        const Field field = take(top);
        // Values of unknown keys are ignored, whatever their type.
        if (field == Field::unknown)
            return true;
        // Null for an optional key counts as absent, so its bit is cleared again; null for a
        // required key fails below as the wrong type.
        if (kind == Kind::null && isOptional(field)) {
            top.seen &= ~bit(field);
            return true;
        }
        switch (field) {
        case Field::deniedPermission:
            return integer(kind, number, result.deniedPermission, field, top);
        case Field::deniedProtected:
            return integer(kind, number, result.deniedProtected, field, top);
        case Field::count:
            return integer(kind, number, result.count, field, top);
        case Field::bytes:
            return integer(kind, number, result.bytes, field, top);
        case Field::p:
            // The text is copied into the record; it points into the parse buffer.
            return kind == Kind::string ? (top.node->p = text, true) : wrongType(field);
        case Field::n:
            return kind == Kind::string ? (top.node->n = std::string(text), true) : wrongType(field);
        case Field::pb:
        case Field::nb:
            return rawBytes(kind, text, field, top);
        case Field::d:
            return kind == Kind::boolean ? (top.node->d = number != 0, true) : wrongType(field);
        case Field::a:
            return kind == Kind::boolean ? (top.node->a = number != 0, true) : wrongType(field);
        case Field::o:
            return integer(kind, number, top.node->o, field, top);
        case Field::l:
            return integer(kind, number, top.node->l, field, top);
        case Field::sk:
            // Any integer is accepted here; only 1, 2 and 3 mean a synthetic node.
            if (kind == Kind::hugeInteger)
                return (top.node->sk = 0, true);
            if (kind != Kind::integer)
                return wrongType(field);
            // Kept as read; assemble treats values other than 1, 2 and 3 as an ordinary node.
            top.node->sk = number;
            return true;
        case Field::sc: {
            std::int64_t count = 0;
            if (!integer(kind, number, count, field, top))
                return false;
            top.node->sc = count;
            return true;
        }
        case Field::path:
            return kind == Kind::string ? (result.denied[top.deniedIndex].path = text, true) : wrongType(field);
        case Field::isPermission:
            return kind == Kind::boolean ? (result.denied[top.deniedIndex].isPermission = number != 0, true)
                                         : wrongType(field);
        default:
            break;
        }
        return wrongType(field);
    }

    static bool isOptional(Field field)
    {
        return field == Field::n || field == Field::nb || field == Field::pb || field == Field::sk
            || field == Field::sc;
    }

    bool integer(Kind kind, std::int64_t number, std::int64_t& target, Field field, const Top& top)
    {
        // Negative integers are rejected as out of range: -1 for o gives "node 3: key o is out of
        // range" when the node is number 3.
        if (kind == Kind::integer && number >= 0) {
            target = number;
            return true;
        }
        if (kind == Kind::integer || kind == Kind::hugeInteger)
            return fail(where(top) + "key " + std::string(nameOf(field)) + " is out of range");
        return wrongType(field);
    }

    bool rawBytes(Kind kind, std::string_view text, Field field, Top& top)
    {
        if (kind != Kind::string)
            return wrongType(field);
        // Example: "ff41" decodes to the bytes 0xFF 0x41; "f" or "zz" fails.
        auto bytes = fromHex(text);
        if (!bytes)
            return fail(where(top) + "key " + std::string(nameOf(field)) + " is not a hex byte string");
        if (field == Field::nb) {
            top.hasRawName = true;
            top.rawName = std::move(*bytes);
        } else {
            top.hasRawPath = true;
            top.rawPath = std::move(*bytes);
        }
        return true;
    }

    bool checkRequired(const Top& top, unsigned required)
    {
        // Reports the missing field with the lowest bit: a node lacking both d and c reports d,
        // bit 11 coming before bit 17.
        const unsigned missing = required & ~top.seen;
        if (missing == 0)
            return true;
        for (unsigned i = 0; i < 32; ++i) {
            if (missing & (1U << i))
                return fail(where(top) + "key " + std::string(nameOf(static_cast<Field>(i))) + " is missing");
        }
        return false;
    }

    bool wrongType(Field field)
    {
        // The location is taken from the current frame, so the message names the node or denied
        // entry being read.
        return fail(where(m_stack.back()) + "key " + std::string(nameOf(field)) + " is not " + expectedType(field));
    }

    static const char* expectedType(Field field)
    {
        switch (field) {
        case Field::root:
            return "an object";
        case Field::c:
        case Field::denied:
            return "an array";
        case Field::p:
        case Field::pb:
        case Field::n:
        case Field::nb:
        case Field::path:
            return "a string";
        case Field::d:
        case Field::a:
        case Field::isPermission:
            return "a boolean";
        default:
            return "an integer";
        }
    }

    static std::string nodeWhere(std::size_t index) { return "node " + std::to_string(index) + ": "; }

    static std::string where(const Top& top)
    {
        switch (top.frame) {
        case Frame::node:
            return nodeWhere(top.nodeIndex);
        case Frame::deniedFolder:
            return "denied entry " + std::to_string(top.deniedIndex) + ": ";
        default:
            return std::string();
        }
    }

    // The stored message lets parseInPlace report this error rather than RapidJSON's generic one.
    bool fail(std::string message)
    {
        error = std::move(message);
        return false;
    }

    bool m_buildNodes;
    // Grows with the nesting; each open object or array of interest has one frame.
    std::vector<Top> m_stack;
    std::size_t m_nodeCount = 0;
    int m_nodeDepth = 0;
};

} // namespace

// Valid text is returned unchanged; otherwise each invalid byte becomes a replacement character.
std::string toValidUtf8(std::string_view text)
{
    return isValidUtf8(text) ? std::string(text) : sanitizedUtf8(text);
}

// Records carry full paths, so every node's path is written in full.
std::string encodeScanResult(const ScanResultDTO& result)
{
    return encode(result.root, result);
}

std::string encodeScanResult(const FileNode& root, const ScanTotals& totals)
{
    return encode(root, totals);
}

// False when any write failed; text written before the failure stays in the file.
bool writeScanResult(int fd, const FileNode& root, const ScanTotals& totals)
{
    FdOutput output { fd };
    ResultWriter<FdOutput>(output).writeResult(root, totals);
    return output.ok;
}

namespace
{

// Parses `size` bytes at `text`, which must be followed by a NUL byte, into `handler`; returns
// the error, empty on success. The text is parsed in place: decoded strings overwrite it, which
// spares copying each of them once more.
std::string parseInPlace(char* text, std::size_t size, ResultHandler& handler)
{
    // The reader stops at a NUL byte; JSON text never contains one.
    if (std::memchr(text, '\0', size) != nullptr)
        return "not valid JSON: the text contains a NUL byte";
    // The stream reads the buffer in place, and decoded strings are written back into it, so the
    // strings the handler receives point into `text`.
    rapidjson::InsituStringStream stream(text);
    rapidjson::Reader reader;
    // Iterative parsing keeps hostile nesting off the call stack. Strings are checked for UTF-8
    // by the handler, where the common all-ASCII case costs one pass.
    const auto parsed = reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseInsituFlag>(stream, handler);
    if (!parsed.IsError())
        return std::string();
    // An error from the handler takes precedence, since it names the key and the node.
    if (!handler.error.empty())
        return handler.error;
    return "not valid JSON at byte " + std::to_string(parsed.Offset()) + ": "
        + rapidjson::GetParseError_En(parsed.Code());
}

DecodeResult decodeInPlace(char* text, std::size_t size)
{
    ResultHandler handler;
    std::string error = parseInPlace(text, size, handler);
    if (!error.empty())
        return { std::nullopt, std::move(error) };
    return { std::move(handler.result), std::string() };
}

TreeReadResult decodeTreeInPlace(char* text, std::size_t size)
{
    ResultHandler handler(true);
    std::string error = parseInPlace(text, size, handler);
    if (!error.empty())
        return { std::nullopt, std::move(error) };
    // The root node and the totals move out together; result.root stays an empty record, because
    // no record tree is kept when nodes are built.
    return { ScanTree { std::move(handler.rootNode), std::move(handler.result) }, std::string() };
}

// Room for `size` bytes of text followed by zero bytes up to the next 16-byte boundary and
// beyond: the reader's SIMD scanning loads whole aligned 16-byte blocks.
std::unique_ptr<char[]> paddedBuffer(std::size_t size)
{
    // Even for size 0 there are 32 zero bytes, so an empty text reads as an immediate NUL.
    constexpr std::size_t kPadding = 32;
    // Only the padding is zeroed; the caller fills the first `size` bytes.
    std::unique_ptr<char[]> buffer(new char[size + kPadding]);
    std::memset(buffer.get() + size, 0, kPadding);
    return buffer;
}

std::unique_ptr<char[]> paddedCopy(const std::string& text)
{
    std::unique_ptr<char[]> buffer = paddedBuffer(text.size());
    std::memcpy(buffer.get(), text.data(), text.size());
    return buffer;
}

// The whole file at `path`, followed by a NUL byte (not a std::string, which would clear the
// buffer before the read fills it); or an error.
struct FileText {
    std::unique_ptr<char[]> text;
    std::size_t size = 0;
    std::string error;
};

FileText readWholeFile(const std::string& path)
{
    FileText file;
    // O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        file.error = "cannot open " + path + ": " + std::strerror(errno);
        return file;
    }
    struct stat status {
    };
    // fstat on the open descriptor, so the checks apply to the very file that is read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        file.error = path + " is not a regular file";
        return file;
    }
    // The size limit is checked before the buffer is allocated.
    if (status.st_size > kMaxResultFileBytes) {
        ::close(fd);
        file.error = path + " is larger than any scan result (" + std::to_string(status.st_size) + " bytes)";
        return file;
    }
    file.size = static_cast<std::size_t>(status.st_size);
    file.text = paddedBuffer(file.size);
    std::size_t done = 0;
    // Short reads continue and EINTR retries; end of file or an error ends the loop, and the size
    // check below reports it.
    while (done < file.size) {
        const ssize_t got = ::read(fd, file.text.get() + done, file.size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    // errno is saved before close can change it.
    const int readError = errno;
    ::close(fd);
    if (done != file.size)
        file.error = "cannot read " + path + ": " + std::strerror(readError);
    return file;
}

} // namespace

DecodeResult decodeScanResult(const std::string& json)
{
    // A copy, because in-place parsing overwrites the text.
    const std::unique_ptr<char[]> copy = paddedCopy(json);
    return decodeInPlace(copy.get(), json.size());
}

DecodeResult readScanResultFile(const std::string& path)
{
    FileText file = readWholeFile(path);
    if (!file.error.empty())
        return { std::nullopt, std::move(file.error) };
    return decodeInPlace(file.text.get(), file.size);
}

TreeReadResult decodeScanTree(const std::string& json)
{
    const std::unique_ptr<char[]> copy = paddedCopy(json);
    return decodeTreeInPlace(copy.get(), json.size());
}

TreeReadResult readScanTreeFile(const std::string& path)
{
    FileText file = readWholeFile(path);
    if (!file.error.empty())
        return { std::nullopt, std::move(file.error) };
    return decodeTreeInPlace(file.text.get(), file.size);
}

NodeDTO FileNode::toDTO() const
{
    // fieldsOf supplies the same fields that the tree writer emits, so both encodings agree.
    NodeFields fields = fieldsOf(*this);
    NodeDTO dto;
    dto.p = std::move(fields.path);
    dto.n = std::move(fields.name);
    dto.d = fields.isDirectory;
    dto.a = fields.isAggregate;
    dto.o = fields.onDisk;
    dto.l = fields.logical;
    dto.sk = fields.specialKind;
    dto.sc = fields.specialCount;
    dto.c.reserve(m_children.size());
    // Recursion builds a full record tree, one full path string per node.
    for (const auto& child : m_children)
        dto.c.push_back(child->toDTO());
    return dto;
}

NodePtr FileNode::assemble(const NodeDTO& record, std::vector<NodePtr> children)
{
    std::optional<SpecialKind> special;
    // sc defaults to 0 when absent; an sk other than 1, 2 or 3 makes an ordinary node.
    if (record.sk == 1)
        special = SpecialKind::more(record.sc.value_or(0));
    else if (record.sk == 2)
        special = SpecialKind::free();
    else if (record.sk == 3)
        special = SpecialKind::small();

    // create stores the full path in m_dir and a fresh id; the name is dropped for synthetic
    // nodes.
    NodePtr node = create(record.p, record.d, nullptr, special ? std::nullopt : record.n, record.a, special);
    node->m_onDisk = record.o;
    node->m_logical = record.l;
    const std::string& folder = *node->m_dir;
    // The prefix is 0 for "/", so a child "/etc" matches as "" + "/" + "etc".
    const std::size_t prefix = folder == "/" ? 0 : folder.size();
    for (const NodePtr& child : children) {
        child->m_parent = node;
        // Ordinary files named by this folder's path share its path string, as in a scanned tree.
        if (child->m_isDirectory || !child->m_leaf.empty() || child->m_extras)
            continue;
        // Example: folder "/a" and child "/a/b.txt": prefix 2, leaf "b.txt", length 2 + 1 + 5 = 8
        // matches, so the child takes the shared "/a" and the leaf "b.txt".
        const std::string_view path(*child->m_dir);
        const std::string_view leaf = lastPathComponent(path);
        // The test requires the path to be exactly the folder, "/" and the leaf; any other path
        // stays as it is.
        if (!leaf.empty() && path.size() == prefix + 1 + leaf.size() && path.compare(0, prefix, folder) == 0
            && path[prefix] == '/') {
            child->m_leaf = std::string(leaf);
            child->m_dir = node->m_dir;
        }
    }
    node->m_children = std::move(children);
    return node;
}

// Children are built first, without a parent, and assemble links them to this node; recursion goes
// as deep as the tree.
NodePtr FileNode::fromDTO(const NodeDTO& dto, const NodePtr& parent)
{
    std::vector<NodePtr> children;
    children.reserve(dto.c.size());
    for (const auto& child : dto.c)
        children.push_back(fromDTO(child, nullptr));
    NodePtr node = assemble(dto, std::move(children));
    node->m_parent = parent;
    return node;
}

} // namespace vaskoro::core

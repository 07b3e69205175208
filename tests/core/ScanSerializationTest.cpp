/*
 * Tests the JSON form of a scan result, which is a FileNode tree plus ScanTotals. encodeScanResult
 * writes it either from the live tree or from its DTO record. decodeScanResult reads it back into
 * DTOs, and decodeScanTree reads it straight into nodes. Round trips are compared node by node
 * with expectSameTree, which needs equal fields but fresh ids and correct parent links. Other
 * cases fix the exact compact text, the spellings the readers accept, the reasons for rejecting
 * bad input, non-UTF-8 names from a real scan, and reading from files. The two readers get the
 * same inputs and must give the same error text.
 */
#include "core/ScanSerialization.h"

#include "Fixture.h"
#include "core/DiskScanner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <limits>
#include <unistd.h>

namespace vaskoro::core
{
namespace
{

using test::makeDirs;
using test::makeFile;
using test::TempDir;

// root "/data" (display name "Data Disk") > photos > a.jpg, rest of photos
NodePtr sampleTree()
{
    // Only the root gets a display name that differs from its path's last component, so it is the
    // one node whose record carries n.
    const auto root = FileNode::create("/data", true, nullptr, std::string("Data Disk"));
    const auto photos = FileNode::create("/data/photos", true, root);
    root->children().push_back(photos);
    const auto jpg = FileNode::create("/data/photos/a.jpg", false, photos);
    jpg->setSizes(4096, 3000);
    // A synthetic "more" entry that reuses its folder's own path, marked aggregate, with count 7
    // and sizes of its own.
    const auto rest = FileNode::create("/data/photos", false, photos, std::nullopt, true, SpecialKind::more(7));
    rest->setSizes(1000, 900);
    photos->children() = { jpg, rest };
    // Folder sizes are set by hand to the children's sums: 4096 + 1000 = 5096 and 3000 + 900 =
    // 3900.
    photos->setSizes(5096, 3900);
    root->setSizes(5096, 3900);
    return root;
}

void expectSameTree(const FileNode& a, const FileNode& b, const FileNode* expectedParent)
{
    SCOPED_TRACE(a.path());
    EXPECT_EQ(b.path(), a.path());
    EXPECT_EQ(b.name(), a.name());
    EXPECT_EQ(b.isDirectory(), a.isDirectory());
    EXPECT_EQ(b.isAggregate(), a.isAggregate());
    EXPECT_EQ(b.special(), a.special());
    EXPECT_EQ(b.sizes(), a.sizes());
    // A decoded tree is made of new nodes, so ids must differ even though every other field
    // matches.
    EXPECT_NE(b.id(), a.id());
    // The parent is compared by address with the rebuilt node one level up, which shows the
    // decoder links each child to its new parent and not to the source tree.
    EXPECT_EQ(b.parent().get(), expectedParent);
    ASSERT_EQ(b.children().size(), a.children().size());
    for (std::size_t i = 0; i < a.children().size(); ++i)
        expectSameTree(*a.children()[i], *b.children()[i], &b);
}

ScanTotals sampleTotals()
{
    ScanTotals totals;
    totals.denied = { { "/data/locked", true }, { "/data/sip", false } };
    totals.deniedPermission = 3;
    totals.deniedProtected = 1;
    totals.count = 12;
    // Setting bytes to the 64-bit maximum checks that the largest value is written and read back
    // without loss of precision.
    totals.bytes = std::numeric_limits<std::int64_t>::max();
    return totals;
}

TEST(ScanSerializationTest, TreeRoundTripsThroughTheFile)
{
    const NodePtr tree = sampleTree();
    const std::string json = encodeScanResult(*tree, sampleTotals());

    const DecodeResult decoded = decodeScanResult(json);
    ASSERT_TRUE(decoded.value) << decoded.error;
    // The decoded record derives from ScanTotals, and the cast limits the comparison to the totals
    // part.
    EXPECT_EQ(static_cast<const ScanTotals&>(*decoded.value), sampleTotals());
    const NodePtr back = FileNode::fromDTO(decoded.value->root, nullptr);
    expectSameTree(*tree, *back, nullptr);

    // The record form and the streamed form write the same text.
    ScanResultDTO dto;
    // The DTO's totals are filled through its ScanTotals base. The record writer must then give
    // exactly the same bytes as the tree writer.
    static_cast<ScanTotals&>(dto) = sampleTotals();
    dto.root = tree->toDTO();
    EXPECT_EQ(encodeScanResult(dto), json);
    EXPECT_EQ(*decoded.value, dto);
}

TEST(ScanSerializationTest, ATreeAndItsRecordsWriteTheSameTextOnHostileNames)
{
    // A tree is written with each folder path escaped once and reused for the children; records
    // carry every full path. Both must give the same bytes for any name.
    const std::string names[] = { "plain", "q\"uote", "back\\slash", "ctl\x01\x1f\x7f", "\b\t\n\f\r",
        "emoji \xF0\x9F\x93\x81", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "caf\xE9", "\xFF\xFE", "trunc\xE2\x82",
        "$(rm -rf ~)", "-leading", " space ", "a/../b" };
    // Root paths cover the filesystem root, a trailing slash, bytes above ASCII and an invalid
    // byte, so joining a child path meets each separator and encoding case.
    for (const std::string rootPath : { "/", "/data", "/d\xC3\xA4t\xC3\xA1", "/bad\xC0", "/data/" }) {
        SCOPED_TRACE(rootPath);
        const auto rootDir = std::make_shared<const std::string>(rootPath);
        const NodePtr root = FileNode::createFolder(rootDir, nullptr, std::string("Disk \xC0"));
        for (const auto& name : names) {
            // A folder sharing its path with its files, and one made from a full path.
            const auto folderPath = std::make_shared<const std::string>(childPath(rootPath, name));
            // The folder and each of its files share one path string object. This drives the
            // writer's route of escaping a folder path once and reusing it for the children.
            const NodePtr folder = FileNode::createFolder(folderPath, root, std::nullopt);
            for (const auto& fileName : names) {
                const NodePtr file = FileNode::createFile(folderPath, fileName, folder);
                // The maximum on-disk size beside a logical size of 1 checks that both extremes
                // are written exactly in every record.
                file->setSizes(std::numeric_limits<std::int64_t>::max(), 1);
                folder->children().push_back(file);
            }
            folder->children().push_back(FileNode::createMore(folderPath, 3, folder));
            root->children().push_back(folder);
            // A folder built from a full path string, with the hostile name as its display name,
            // next to the shared-path one.
            root->children().push_back(FileNode::create(childPath(rootPath, name) + "x", true, root, name));
            // A file made straight from the root's shared path, so the root itself is a reused
            // prefix.
            root->children().push_back(FileNode::createFile(rootDir, name, root));
        }
        // A free-space entry with the root's own path and a node with a relative path try paths
        // that do not lie below the root.
        root->children().push_back(FileNode::create(rootPath, false, root, std::nullopt, true, SpecialKind::free()));
        root->children().push_back(FileNode::create("relative", false, root, std::string("relative")));

        ScanResultDTO dto;
        static_cast<ScanTotals&>(dto) = sampleTotals();
        dto.denied.push_back({ "/locked \xFF", true });
        dto.root = root->toDTO();
        // dto binds to the totals parameter through its ScanTotals base. The nodes come from root,
        // and dto adds only the totals, including the extra denied entry with an invalid byte.
        const std::string json = encodeScanResult(*root, dto);
        // The streamed text must match the text written from the record, and decoding it must give
        // the record back unchanged.
        EXPECT_EQ(json, encodeScanResult(dto));
        const DecodeResult decoded = decodeScanResult(json);
        ASSERT_TRUE(decoded.value) << decoded.error;
        EXPECT_EQ(*decoded.value, dto);
    }
}

TEST(ScanSerializationTest, WritesCompactJsonWithEscapedSlashesAndNoEmptyOptionalKeys)
{
    const NodePtr root = FileNode::create("/data", true);
    const auto file = FileNode::create("/data/f", false, root);
    root->children().push_back(file);
    // {} gives default totals: all counts zero and an empty denied list.
    const std::string json = encodeScanResult(*root, {});
    // Node keys come in the order p, d, a, o, l, c, with no spaces and every / written as \/. The
    // keys n, sk and sc are left out when they have no value.
    EXPECT_EQ(json,
        R"({"root":{"p":"\/data","d":true,"a":false,"o":0,"l":0,"c":[{"p":"\/data\/f","d":false,"a":false,)"
        R"("o":0,"l":0,"c":[]}]},"denied":[],"deniedPermission":0,"deniedProtected":0,"count":0,"bytes":0})");
}

TEST(ScanSerializationTest, DisplayNameAndSyntheticKindsAreWrittenAsSpecified)
{
    const NodeDTO dto = sampleTree()->toDTO();
    // n is set only when the display name differs from the path's base name. Here that is the
    // root's "Data Disk"; the photos folder has none.
    EXPECT_EQ(dto.n, "Data Disk");
    const NodeDTO& rest = dto.c[0].c[1];
    // sk 1 marks the "more" entry and sc carries its count of 7. A "more" entry gets no display
    // name of its own.
    EXPECT_EQ(rest.sk, 1);
    EXPECT_EQ(rest.sc, 7);
    EXPECT_EQ(rest.n, std::nullopt);
    EXPECT_EQ(dto.c[0].n, std::nullopt);

    const auto sameName = FileNode::create("/data/photos", true, nullptr, std::string("photos"));
    // A display name equal to the path's last component is dropped, so n stays empty.
    EXPECT_EQ(sameName->toDTO().n, std::nullopt);
    const auto freeNode = FileNode::create("/data", false, nullptr, std::nullopt, true, SpecialKind::free());
    // The free-space kind is written as sk 2 and has no count.
    EXPECT_EQ(freeNode->toDTO().sk, 2);
    EXPECT_EQ(freeNode->toDTO().sc, std::nullopt);
}

std::string withRoot(const std::string& node)
{
    // Root is placed last, so the readers must also accept the top-level keys in this order.
    return R"({"denied":[],"deniedPermission":0,"deniedProtected":0,"count":1,"bytes":0,"root":)" + node + "}";
}

TEST(ScanSerializationTest, ReadersAcceptAnyValidSpelling)
{
    struct Case {
        const char* name;
        std::string json;
        std::function<void(const NodePtr&)> check;
    } const cases[] = {
        { "keys in any order, plain slashes, unknown keys",
            R"({"extra":[1,{"x":null}],"bytes":5,"count":1,"root":{"c":[],"l":2,"o":5,"a":false,"d":false,"p":"/x/y","z":{}},)"
            R"("deniedProtected":0,"deniedPermission":0,"denied":[{"isPermission":false,"path":"/p","more":1}]})",
            [](const NodePtr& node) {
                // Unknown keys ("extra", "z", and "more" inside a denied entry) are skipped, and a
                // plain slash reads the same as an escaped one.
                EXPECT_EQ(node->path(), "/x/y");
                // o 5 and l 2 come back as the pair {5, 2}, with o first.
                EXPECT_EQ(node->sizes(), (SizePair { 5, 2 }));
            } },
        { "null for optional keys",
            withRoot(R"({"p":"\/x","n":null,"sk":null,"sc":null,"d":true,"a":false,"o":0,"l":0,"c":[]})"),
            [](const NodePtr& node) {
                // With n null, the name falls back to the last component of the path.
                EXPECT_EQ(node->name(), "x");
                EXPECT_FALSE(node->special());
            } },
        { "more with count, aggregate forced",
            withRoot(R"({"p":"/x","n":"ignored","sk":1,"sc":42,"d":false,"a":false,"o":1,"l":1,"c":[]})"),
            [](const NodePtr& node) {
                // A "more" kind forces the aggregate flag on even though a is false in the input.
                // The given n is ignored in favour of the path's base name.
                EXPECT_EQ(node->special(), SpecialKind::more(42));
                EXPECT_TRUE(node->isAggregate());
                EXPECT_EQ(node->baseName(), "x");
            } },
        { "more without count", withRoot(R"({"p":"/x","sk":1,"d":false,"a":true,"o":1,"l":1,"c":[]})"),
            [](const NodePtr& node) { EXPECT_EQ(node->special(), SpecialKind::more(0)); } },
        { "sk 0 is ordinary", withRoot(R"({"p":"/x","sk":0,"d":false,"a":false,"o":1,"l":1,"c":[]})"),
            [](const NodePtr& node) { EXPECT_FALSE(node->special()); } },
        { "sk 4 is ordinary", withRoot(R"({"p":"/x","sk":4,"d":false,"a":false,"o":1,"l":1,"c":[]})"),
            [](const NodePtr& node) { EXPECT_FALSE(node->special()); } },
        { "escaped unicode", withRoot(R"({"p":"\/caf\u00e9 \ud83d\udce6","d":true,"a":false,"o":0,"l":0,"c":[]})"),
            [](const NodePtr& node) { EXPECT_EQ(node->name(), "café 📦"); } },
    };
    // Each spelling goes through both readers. The same check runs on the tree rebuilt from the
    // DTO and on the tree the direct reader gives.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodeResult decoded = decodeScanResult(c.json);
        ASSERT_TRUE(decoded.value) << decoded.error;
        c.check(FileNode::fromDTO(decoded.value->root, nullptr));
        const TreeReadResult tree = decodeScanTree(c.json);
        ASSERT_TRUE(tree.value) << tree.error;
        c.check(tree.value->root);
    }
}

TEST(ScanSerializationTest, MalformedFilesAreRejectedWithAReason)
{
    // The smallest node both readers accept. The error cases below change one key of it at a time.
    const std::string okNode = R"({"p":"/x","d":true,"a":false,"o":0,"l":0,"c":[]})";
    std::string deep = okNode;
    // Wraps okNode in kMaxNodeDepth + 1 more folder levels, one past the limit, so the readers
    // must refuse with "nesting deeper than".
    for (int i = 0; i < kMaxNodeDepth + 1; ++i)
        deep = R"({"p":"/x","d":true,"a":false,"o":0,"l":0,"c":[)" + deep + "]}";
    // 100000 open brackets under an unknown key, never closed. The expected reason is the general
    // JSON one, not a depth error.
    std::string deepArrays(100000, '[');

    struct Case {
        const char* name;
        std::string json;
        std::string error;
    } const cases[] = {
        { "empty", "", "not valid JSON" },
        { "not JSON", "scan result", "not valid JSON" },
        { "truncated", withRoot(okNode).substr(0, 40), "not valid JSON" },
        { "array at top", "[]", "does not hold a JSON object" },
        { "number at top", "12", "does not hold a JSON object" },
        { "hostile nesting of unknown arrays", R"({"x":)" + deepArrays, "not valid JSON" },
        { "missing root", R"({"denied":[],"deniedPermission":0,"deniedProtected":0,"count":0,"bytes":0})",
            "key root is missing" },
        { "missing c", withRoot(R"({"p":"/x","d":true,"a":false,"o":0,"l":0})"), "node 0: key c is missing" },
        { "missing c in a child",
            withRoot(R"({"p":"/x","d":true,"a":false,"o":0,"l":0,"c":[)" + okNode
                + R"(,{"p":"/x/b","d":false,"a":false,"o":0,"l":0}]})"),
            "node 2: key c is missing" },
        { "c not an array", withRoot(R"({"p":"/x","d":true,"a":false,"o":0,"l":0,"c":{}})"),
            "node 0: key c is not an array" },
        { "child not an object", withRoot(R"({"p":"/x","d":true,"a":false,"o":0,"l":0,"c":[1]})"),
            "node 0: an element of c is not an object" },
        { "p a number", withRoot(R"({"p":1,"d":true,"a":false,"o":0,"l":0,"c":[]})"), "node 0: key p is not a string" },
        { "p null", withRoot(R"({"p":null,"d":true,"a":false,"o":0,"l":0,"c":[]})"), "node 0: key p is not a string" },
        { "d a string", withRoot(R"({"p":"/x","d":"yes","a":false,"o":0,"l":0,"c":[]})"),
            "node 0: key d is not a boolean" },
        { "o a fraction", withRoot(R"({"p":"/x","d":true,"a":false,"o":1.5,"l":0,"c":[]})"),
            "node 0: key o is not an integer" },
        { "o negative", withRoot(R"({"p":"/x","d":true,"a":false,"o":-1,"l":0,"c":[]})"),
            "node 0: key o is out of range" },
        { "l beyond 64 bits", withRoot(R"({"p":"/x","d":true,"a":false,"o":0,"l":18446744073709551615,"c":[]})"),
            "node 0: key l is out of range" },
        { "l beyond any integer", withRoot(R"({"p":"/x","d":true,"a":false,"o":0,"l":1e300,"c":[]})"),
            "node 0: key l is not an integer" },
        { "sk a string", withRoot(R"({"p":"/x","sk":"1","d":true,"a":false,"o":0,"l":0,"c":[]})"),
            "node 0: key sk is not an integer" },
        { "bad raw path", withRoot(R"({"p":"/x","pb":"2fz","d":true,"a":false,"o":0,"l":0,"c":[]})"),
            "node 0: key pb is not a hex byte string" },
        { "nesting too deep", withRoot(deep), "nesting deeper than" },
        { "count negative",
            R"({"denied":[],"deniedPermission":0,"deniedProtected":0,"count":-3,"bytes":0,"root":)" + okNode + "}",
            "key count is out of range" },
        { "denied not an array",
            R"({"denied":{},"deniedPermission":0,"deniedProtected":0,"count":0,"bytes":0,"root":)" + okNode + "}",
            "key denied is not an array" },
        { "denied entry without path",
            R"({"denied":[{"isPermission":true}],"deniedPermission":0,"deniedProtected":0,"count":0,"bytes":0,"root":)"
                + okNode + "}",
            "denied entry 0: key path is missing" },
        { "invalid UTF-8",
            withRoot(std::string(R"({"p":"/x)") + "\xFF" + R"(","d":true,"a":false,"o":0,"l":0,"c":[]})"),
            "not valid JSON" },
        { "two documents", withRoot(okNode) + withRoot(okNode), "not valid JSON" },
    };
    // Node numbers in the reasons count in pre-order from the root as 0. In the "missing c in a
    // child" case, for example, the root is 0, okNode is 1 and the bad sibling is 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodeResult decoded = decodeScanResult(c.json);
        EXPECT_FALSE(decoded.value);
        // Only a piece of the reason must appear, but both readers must report exactly the same
        // full text.
        EXPECT_NE(decoded.error.find(c.error), std::string::npos) << decoded.error;
        const TreeReadResult tree = decodeScanTree(c.json);
        EXPECT_FALSE(tree.value);
        EXPECT_EQ(tree.error, decoded.error);
    }
}

TEST(ScanSerializationTest, LongStringsWithManySlashesRoundTrip)
{
    // Longer than the writer's buffer once every "/" is escaped.
    std::string path;
    // Each step adds a slash and a quote, and both are escaped. So 20000 steps give 40000 input
    // bytes and 80000 written ones, plus a 70000-byte name that is not escaped.
    for (int i = 0; i < 20000; ++i)
        path += "/\"";
    const auto root = FileNode::create(path, true, nullptr, std::string(70000, 'n'));
    const DecodeResult decoded = decodeScanResult(encodeScanResult(*root, {}));
    ASSERT_TRUE(decoded.value) << decoded.error;
    EXPECT_EQ(decoded.value->root.p, path);
    EXPECT_EQ(decoded.value->root.n, std::string(70000, 'n'));
}

TEST(ScanSerializationTest, NamesThatAreNotUtf8SurviveScanFileAndReadBack)
{
    TempDir dir;
    // Bytes that are not valid UTF-8, used both as a folder name and as a file name inside it.
    const std::string bad = "caf\xE9 \xFF\xFE";
    makeDirs(dir / bad);
    makeFile(dir / bad + "/" + bad, 777);
    makeFile(dir / "plain", 5);

    // A scanner with no excluded paths.
    DiskScanner scanner(std::set<std::string> {});
    // The display name also holds an invalid byte, and it must survive alongside the scanned
    // paths.
    const NodePtr root = scanner.scanDir(dir.path(), nullptr, 0, std::string("Disk \xC0"));
    const std::string json = encodeScanResult(*root, {});
    // The written JSON holds no raw invalid byte; a readable substitute appears in its place.
    // Decoding must still give back the original bytes.
    EXPECT_EQ(json.find('\xFF'), std::string::npos) << "the file itself is valid UTF-8";
    EXPECT_NE(json.find("caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos) << "readable form";

    const DecodeResult decoded = decodeScanResult(json);
    ASSERT_TRUE(decoded.value) << decoded.error;
    const NodePtr back = FileNode::fromDTO(decoded.value->root, nullptr);
    // The tree rebuilt from the DTO and the one read directly must both match the scanned tree.
    expectSameTree(*root, *back, nullptr);
    EXPECT_EQ(back->name(), "Disk \xC0");
    const TreeReadResult direct = decodeScanTree(json);
    ASSERT_TRUE(direct.value) << direct.error;
    expectSameTree(*root, *direct.value->root, nullptr);
    const NodePtr file = back->children().front()->children().front();
    EXPECT_EQ(file->path(), dir / bad + "/" + bad);
    // lstat finding 777 bytes at the decoded path shows it names the real file, not its
    // substituted readable form.
    EXPECT_EQ(test::statSizes(file->path()).logical, 777) << "the decoded path names the real file";
}

TEST(ScanSerializationTest, ReadsFilesAndReportsUnreadableOnes)
{
    TempDir dir;
    const NodePtr tree = sampleTree();
    // The test opens the descriptor itself; writeScanResult only writes to it, and the test closes
    // it afterwards.
    const int fd = ::open((dir / "r.json").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(writeScanResult(fd, *tree, sampleTotals()));
    ::close(fd);
    const DecodeResult read = readScanResultFile(dir / "r.json");
    ASSERT_TRUE(read.value) << read.error;
    expectSameTree(*tree, *FileNode::fromDTO(read.value->root, nullptr), nullptr);
    // The direct file reader also returns the totals, and they are compared with those that were
    // written.
    const TreeReadResult direct = readScanTreeFile(dir / "r.json");
    ASSERT_TRUE(direct.value) << direct.error;
    expectSameTree(*tree, *direct.value->root, nullptr);
    EXPECT_EQ(direct.value->totals, sampleTotals());

    // A missing file gives a "cannot open" reason from both file readers.
    EXPECT_NE(readScanResultFile(dir / "missing.json").error.find("cannot open"), std::string::npos);
    EXPECT_NE(readScanTreeFile(dir / "missing.json").error.find("cannot open"), std::string::npos);
    // A folder passed as the file is refused as "not a regular file".
    EXPECT_NE(readScanResultFile(dir.path()).error.find("not a regular file"), std::string::npos);
}

} // namespace
} // namespace vaskoro::core

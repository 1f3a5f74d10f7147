// The walk of a catalogued folder against the disk: times, required and mandatory
// entries, installer components, and what the walk leaves in the document.
#include <gtest/gtest.h>

#include "common/ComError.h"
#include "common/EvaluationTrace.h"
#include "inspect/CompareFolder.h"
#include "support/TestPorts.h"

namespace zu {
namespace {

// 25-12-2004 13:45:00 in Lisbon (winter, UTC+0).
constexpr std::int64_t kRelease = 1103982300;
// The same instant as kRelease in the catalogue's day-month-year form; the two constants must stay
// in step.
constexpr const char* kReleaseText = "25-12-2004 13:45:00";

// The Lisbon zone is set for the fixture's whole life, so catalogue times convert with its
// daylight-saving rules. temp is a scratch folder. doc and setups hold the catalogue under test
// and are replaced by each load.
struct CompareFolderTest : ::testing::Test {
    test::ScopedTimeZone lisbon{"Europe/Lisbon"};
    test::TestPorts world;
    test::TempFolder temp;
    XmlDocument doc;
    XmlNode setups;
    std::string productCode = "{PRODUCT}";

    // The fixture's time zone member is built before SetUp runs. Skipping when it could not be
    // applied keeps every expected instant meaningful.
    void SetUp() override {
        if (!lisbon.active()) GTEST_SKIP() << "the Lisbon time zone is not in force";
    }

    // Wraps the dir markup in a catalogue with two setups: 3 carries enable="0" and 7 has no
    // enable at all. enabled() therefore starts empty, and any id it later returns was switched on
    // by the walk. Loading a new document also discards the previous case's changes.
    void load(const std::string& dir) {
        doc = world.xml->createDocument();
        ASSERT_TRUE(doc.loadXML("<catalog><setups><setup id=\"3\" enable=\"0\"/><setup id=\"7\"/></setups><dirs>" +
                                dir + "</dirs></catalog>"))
            << dir;
        setups = doc.selectSingleNode("catalog/setups");
    }
    // As an evaluation walks: with the memo of setups and release times.
    int compare(const std::string& folderText, const LocalClock* clock = nullptr) {
        // A fresh memo on every call, so setup lookups and converted release times are shared only
        // within one walk.
        FolderWalkMemo memo(setups);
        NoEvaluationTrace trace;
        // A clock passed in replaces the world's clock; EachReleaseTimeIsConvertedOnce uses this
        // to count conversions.
        const FolderComparison ctx{*world.files, clock ? *clock : *world.clock, world.installer, productCode, setups,
                                   &memo, trace};
        // Only the first dir under catalog/dirs is walked.
        return compareFolder(ctx, doc.selectSingleNode("catalog/dirs/dir"), folderText);
    }
    // Writes a one-byte file and sets its last-write time to utc seconds plus ms milliseconds,
    // then returns the full path.
    std::string file(const std::string& relative, std::int64_t utc, int ms = 0) {
        const std::string path = temp.writeFile(relative, "x");
        temp.setLastWrite(path, utc, ms);
        return path;
    }
    // The `name`s left below the first `dir`, depth first.
    std::vector<std::string> entries() {
        std::vector<std::string> names;
        collect(doc.selectSingleNode("catalog/dirs/dir"), names);
        return names;
    }
    // Recurses only into dir children; an entry without a name is recorded as "?".
    void collect(const XmlNode& folder, std::vector<std::string>& names) {
        for (const XmlNode& child : folder.selectNodes("*")) {
            names.push_back(child.getAttribute("name").value_or("?"));
            if (child.nodeName() == "dir") collect(child, names);
        }
    }
    // Ids of the setups whose enable is "1".
    std::vector<std::string> enabled() {
        std::vector<std::string> ids;
        for (const XmlNode& s : setups.selectNodes("setup"))
            if (s.getAttribute("enable") == "1") ids.push_back(*s.getAttribute("id"));
        return ids;
    }
};

using Names = std::vector<std::string>;

// An outdated file, even by one second, stays in the document and switches on its setup if that
// setup exists. That includes setup 3, which was sent disabled. An unknown setup id switches on
// nothing and does not fail.
TEST_F(CompareFolderTest, FileEntryOutcomes) {
    struct Case {
        const char* label;
        std::optional<std::int64_t> fileTime;  // none: the file is missing
        int milliseconds;
        std::string attributes;
        int result;
        bool stays;
        Names enabled;
    };
    // "equal to the second" adds 700 ms to the file yet counts as current, so only whole seconds
    // are compared. A missing file with required "1", or with required present but empty, gives
    // result 1. A mandatory one ("1" or "yes") stays and switches on its setup. Any other missing
    // file is removed.
    const Case cases[] = {
        {"outdated by a second", kRelease - 1, 0, "setup=\"7\"", 0, true, {"7"}},
        {"outdated, setup sent disabled", kRelease - 3600, 0, "setup=\"3\"", 0, true, {"3"}},
        {"outdated without setup", kRelease - 1, 0, "", 0, true, {}},
        {"outdated, unknown setup", kRelease - 1, 0, "setup=\"9\"", 0, true, {}},
        {"equal to the second", kRelease, 700, "setup=\"7\"", 0, false, {}},
        {"newer", kRelease + 60, 0, "setup=\"7\" required=\"1\"", 0, false, {}},
        {"missing, required", std::nullopt, 0, "setup=\"7\" required=\"1\" mandatory=\"1\"", 1, true, {}},
        {"missing, required empty", std::nullopt, 0, "required=\"\"", 1, true, {}},
        {"missing, mandatory", std::nullopt, 0, "setup=\"3\" required=\"0\" mandatory=\"1\"", 0, true, {"3"}},
        {"missing, mandatory yes", std::nullopt, 0, "setup=\"7\" mandatory=\"yes\"", 0, true, {"7"}},
        {"missing, optional", std::nullopt, 0, "setup=\"3\" required=\"0\" mandatory=\"0\"", 0, false, {}},
        {"missing, nothing said", std::nullopt, 0, "setup=\"3\"", 0, false, {}},
    };
    // Each case gets its own folder, so a file written for one case cannot be seen by the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempFolder folder;
        if (c.fileTime) {
            const std::string path = folder.writeFile("Main.dll", "x");
            folder.setLastWrite(path, *c.fileTime, c.milliseconds);
        }
        load("<dir path=\"x\"><file name=\"Main.dll\" lastmodified=\"" + std::string(kReleaseText) + "\" " +
             c.attributes + "/></dir>");
        EXPECT_EQ(compare(folder.path()), c.result);
        EXPECT_EQ(entries(), c.stays ? Names{"Main.dll"} : Names{});
        EXPECT_EQ(enabled(), c.enabled);
    }
}

// The summer release 1090759500 is 12:45 UTC. Up.dll at exactly that instant is current and
// removed, while Old.dll one second earlier stays and switches on 7. If both dates were converted
// with one fixed offset, either Up.dll or Winter.dll would be off by 3600 seconds.
TEST_F(CompareFolderTest, TimesAreComparedAsInstantsWhateverTheSeason) {
    // 25-07-2004 13:45:00 in Lisbon is 12:45:00 UTC (summer time), whatever today's offset.
    constexpr std::int64_t summerRelease = 1090759500;
    file("Up.dll", summerRelease);
    file("Old.dll", summerRelease - 1);
    file("Winter.dll", kRelease);
    load("<dir><f name=\"Up.dll\" lastmodified=\"25-07-2004 13:45:00\" setup=\"3\"/>"
         "<f name=\"Old.dll\" lastmodified=\"25-07-2004 13:45:00\" setup=\"7\"/>"
         "<f name=\"Winter.dll\" lastmodified=\"25-12-2004 13:45:00\" setup=\"3\"/></dir>");
    EXPECT_EQ(compare(temp.path()), 0);
    EXPECT_EQ(entries(), Names{"Old.dll"});
    EXPECT_EQ(enabled(), Names{"7"});
}

// A missing folder is handled like empty text: result 0 unless the dir is required, and 2 if it
// is. Entry A stays and its setup stays off in every case, even though A is mandatory.
TEST_F(CompareFolderTest, FolderChecks) {
    struct Case {
        const char* label;
        std::string folderText;  // "$" stands for the temporary folder
        std::string required;    // attribute of the dir; "-" for none
        int result;
    };
    const Case cases[] = {
        {"empty text, not required", "", "-", 0},
        {"empty text, required 0", "", "0", 0},
        {"empty text, required 1", "", "1", 2},
        {"empty text, required empty", "", "", 2},
        {"missing folder, not required", "$\\Nowhere", "-", 0},
        {"missing folder, required", "$\\Nowhere", "1", 2},
        {"a folder of backslashes is empty", "\\\\", "1", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string text = c.folderText;
        // "$" is replaced by the scratch folder, so "$\\Nowhere" names a folder that does not
        // exist.
        if (!text.empty() && text[0] == '$') text = temp.path() + text.substr(1);
        // "-" writes no required attribute at all, while "" writes required="", which counts as
        // required.
        const std::string required = c.required == "-" ? "" : " required=\"" + c.required + "\"";
        load("<dir" + required + "><f name=\"A\" setup=\"7\" mandatory=\"1\"/></dir>");
        EXPECT_EQ(compare(text), c.result);
        EXPECT_EQ(entries(), Names{"A"});  // nothing below a missing folder is looked at
        EXPECT_EQ(enabled(), Names{});
    }
}

// Both trailing backslashes are stripped before "Main.dll" is joined. Without that the file would
// not be found, and the current file would not be removed.
TEST_F(CompareFolderTest, TrailingBackslashesAreRemovedBeforeJoining) {
    file("App\\Main.dll", kRelease);
    load("<dir><f name=\"Main.dll\" lastmodified=\"25-12-2004 13:45:00\"/></dir>");
    EXPECT_EQ(compare(temp.path() + "\\App\\\\"), 0);
    EXPECT_EQ(entries(), Names{});
}

// The walk goes in document order. Before switches on 7. Gone is missing but not required, so its
// contents are skipped untouched. In Sub, the missing required Lost gives 1 and stops the entire
// walk, so Sibling and After never switch on 3.
TEST_F(CompareFolderTest, NestedFoldersStopTheWholeWalkAtTheFirstError) {
    temp.makeFolder("Sub");
    load("<dir><f name=\"Before\" setup=\"7\" mandatory=\"1\"/>"
         "<dir name=\"Gone\"><f name=\"X\" required=\"1\"/></dir>"  // missing, not required: skipped
         "<dir name=\"Sub\"><f name=\"Lost\" required=\"1\"/><f name=\"Sibling\" setup=\"3\" mandatory=\"1\"/></dir>"
         "<f name=\"After\" setup=\"3\" mandatory=\"1\"/></dir>");
    EXPECT_EQ(compare(temp.path()), 1);
    EXPECT_EQ(entries(), (Names{"Before", "Gone", "X", "Sub", "Lost", "Sibling", "After"}));
    EXPECT_EQ(enabled(), Names{"7"});

    // Opt is missing and optional, so it is removed before the required missing folder Gone gives
    // 2. After is never reached.
    load("<dir><f name=\"Opt\"/><dir name=\"Gone\" required=\"1\"/><f name=\"After\" setup=\"3\" mandatory=\"1\"/></dir>");
    EXPECT_EQ(compare(temp.path()), 2);
    EXPECT_EQ(entries(), (Names{"Gone", "After"}));  // folders are never removed
    EXPECT_EQ(enabled(), Names{});
}

// C1's local component path points at the outdated copy (kRelease - 10), so Main.dll is judged by
// it and stays, even though the catalogued copy is current. C2's source path names an absent file,
// and Other.dll ends up removed as current with 3 left off, so the catalogued copy decided. The
// installer is asked once per entry, in document order, keyed "product|component".
TEST_F(CompareFolderTest, ComponentPathIsTriedBeforeTheCatalogedPath) {
    const std::string installed = file("Installed\\Main.dll", kRelease - 10);  // outdated copy
    file("Catalogued\\Main.dll", kRelease);
    file("Catalogued\\Other.dll", kRelease);
    world.installer.componentPaths["{PRODUCT}|{C1}"] = {msi::stateLocal, installed};
    world.installer.componentPaths["{PRODUCT}|{C2}"] = {msi::stateSource, temp.path() + "\\Installed\\Absent.dll"};
    load("<dir><f name=\"Main.dll\" componentGUID=\"{C1}\" lastmodified=\"25-12-2004 13:45:00\" setup=\"7\"/>"
         "<f name=\"Other.dll\" componentGUID=\"{C2}\" lastmodified=\"25-12-2004 13:45:00\" setup=\"3\"/></dir>");
    EXPECT_EQ(compare(temp.path() + "\\Catalogued"), 0);
    EXPECT_EQ(entries(), Names{"Main.dll"});
    EXPECT_EQ(enabled(), Names{"7"});
    EXPECT_EQ(world.installer.calls,
              (std::vector<std::string>{"getComponentPath({PRODUCT}, {C1})", "getComponentPath({PRODUCT}, {C2})"}));
}

// Only states 3 and 4 yield a path. Of those, a path starting with two digits then ":\\" is
// refused, while a single digit or a letter plus digit before the colon passes unchanged.
TEST_F(CompareFolderTest, FindComponentPathAcceptsOnlyLocalOrSourceFilePaths) {
    struct Case {
        int state;
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {3, "C:\\Dic\\Main.dll", "C:\\Dic\\Main.dll"},
        {4, "\\\\srv\\share\\Main.dll", "\\\\srv\\share\\Main.dll"},
        {5, "C:\\Dic\\Main.dll", ""},
        {2, "C:\\Dic\\Main.dll", ""},
        {3, "", ""},
        {3, "02:\\Software\\Velmora\\Dic", ""},  // a registry key path
        {3, "01:\\Software", ""},
        {3, "0:\\", "0:\\"},                      // too short to be one
        {3, "C2:\\x", "C2:\\x"},
    };
    for (const Case& c : cases) {
        MemoryInstaller installer;
        installer.componentPaths["{P}|{C}"] = {c.state, c.path};
        EXPECT_EQ(findComponentPath(installer, "{P}", "{C}"), c.expected) << c.state << " " << c.path;
    }
    // An empty product or component code gives "" without asking the installer, as the empty call
    // list shows.
    MemoryInstaller installer;
    EXPECT_EQ(findComponentPath(installer, "", "{C}"), "");
    EXPECT_EQ(findComponentPath(installer, "{P}", ""), "");
    EXPECT_TRUE(installer.calls.empty());
}

// Enabling the same id twice still returns true. Ids are matched exactly, so " 3" finds nothing.
// enabled() lists setups in document order, hence 3 before 7. A null setups node throws.
TEST_F(CompareFolderTest, EnableSetupSwitchesOnTheNamedSetupOnly) {
    load("<dir/>");
    EXPECT_TRUE(enableSetup(setups, "7"));
    EXPECT_TRUE(enableSetup(setups, "7"));
    EXPECT_TRUE(enableSetup(setups, "3"));
    EXPECT_FALSE(enableSetup(setups, "4"));
    EXPECT_FALSE(enableSetup(setups, " 3"));
    EXPECT_EQ(enabled(), (Names{"3", "7"}));
    EXPECT_THROW(enableSetup(XmlNode(), "3"), ComError);
}

// The memo finds what the selection "setup[@id='...']" finds: the first `setup` child
// with that id, nothing for other elements or setups without an id.
TEST_F(CompareFolderTest, SetupLookupMatchesTheSelection) {
    // The markup holds a non-setup element with id 2, two setups with id 1, one without an id, an
    // id with a leading space, and a setup nested in a group. For each id the memo must return
    // what the XPath selection returns: the first direct setup child with that exact id.
    doc = world.xml->createDocument();
    ASSERT_TRUE(doc.loadXML("<catalog><setups><other id=\"2\" name=\"o\"/><setup id=\"1\" name=\"first\"/>"
                            "<setup id=\"1\" name=\"second\"/><setup name=\"none\"/><setup id=\"2\" name=\"two\"/>"
                            "<setup id=\" 3\" name=\"spaced\"/><group><setup id=\"4\" name=\"deep\"/></group>"
                            "</setups></catalog>"));
    setups = doc.selectSingleNode("catalog/setups");
    FolderWalkMemo memo(setups);
    auto nameOf = [](const XmlNode& n) { return n.empty() ? std::string("-") : n.getAttribute("name").value_or("?"); };
    for (const char* id : {"1", "2", "3", " 3", "4", "", "none"}) {
        const XmlNode selected = setups.selectSingleNode(std::string("setup[@id='") + id + "']").asElement();
        EXPECT_EQ(nameOf(memo.setupById(id)), nameOf(selected)) << "[" << id << "]";
    }
    // An id containing a quote makes the memo throw ComError, and so does a memo built over an
    // empty node.
    EXPECT_THROW(memo.setupById("1'"), ComError);
    FolderWalkMemo noSetups(XmlNode{});
    EXPECT_THROW(noSetups.setupById("1"), ComError);
}

// Each distinct release time is read once per walk, however many entries carry it.
TEST_F(CompareFolderTest, EachReleaseTimeIsConvertedOnce) {
    // Forwards every conversion to the real clock and counts it; calls is mutable because
    // toInstant is const.
    struct CountingClock final : LocalClock {
        const LocalClock& inner;
        mutable int calls = 0;
        explicit CountingClock(const LocalClock& c) : inner(c) {}
        std::optional<std::int64_t> toInstant(const CivilTime& t) const override {
            ++calls;
            return inner.toInstant(t);
        }
    } clock(*world.clock);
    std::string entries;
    for (int i = 0; i < 5; ++i) {
        file("f" + std::to_string(i), kRelease - 1);
        entries += "<f name=\"f" + std::to_string(i) + "\" lastmodified=\"" + kReleaseText + "\" setup=\"7\"/>";
    }
    file("g", kRelease);
    // Five entries share one release text and g has another, so two conversions cover six entries.
    // g's file predates its own release, but it names no setup, so only 7 is switched on.
    load("<dir required=\"1\">" + entries + "<g name=\"g\" lastmodified=\"26-12-2004 13:45:00\"/></dir>");
    EXPECT_EQ(compare(temp.path(), &clock), folderOk);
    EXPECT_EQ(clock.calls, 2);
    EXPECT_EQ(enabled(), Names{"7"});
}

// In every case, Early (missing, mandatory) switches on 7 and Gone (missing, optional) is removed
// before the malformed entry throws, and neither change is undone. A missing name or a missing
// lastmodified on a file that exists gives hr::pointer. A time that cannot be read or is out of
// range gives hr::invalidArg.
TEST_F(CompareFolderTest, MalformedEntriesFailKeepingEarlierChanges) {
    file("Here.dll", kRelease - 1);
    struct Case {
        const char* label;
        std::string entry;
        HResult code;
    };
    const Case cases[] = {
        {"entry without name", "<f lastmodified=\"25-12-2004 13:45:00\"/>", hr::pointer},
        {"subfolder without name", "<dir/>", hr::pointer},
        {"found file without lastmodified", "<f name=\"Here.dll\"/>", hr::pointer},
        {"year first", "<f name=\"Here.dll\" lastmodified=\"2004-12-25 13:45:00\"/>", hr::invalidArg},
        {"no time", "<f name=\"Here.dll\" lastmodified=\"25-12-2004\"/>", hr::invalidArg},
        {"after 3000", "<f name=\"Here.dll\" lastmodified=\"25-12-3001 13:45:00\"/>", hr::invalidArg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        load("<dir><f name=\"Early\" setup=\"7\" mandatory=\"1\"/><f name=\"Gone\"/>" + c.entry + "</dir>");
        try {
            compare(temp.path());
            ADD_FAILURE() << "no failure";
        } catch (const ComError& e) {
            EXPECT_EQ(e.code(), c.code);
        }
        EXPECT_EQ(enabled(), Names{"7"});
        EXPECT_EQ(entries().front(), "Early");
        EXPECT_EQ(entries().size(), 2u);  // "Gone" was removed before the failure
    }
    // A missing file needs no lastmodified.
    load("<dir><f name=\"Absent.dll\" mandatory=\"1\" setup=\"3\"/></dir>");
    EXPECT_EQ(compare(temp.path()), 0);
}

// nested(levels) emits levels dir elements, the outermost included, so a walk of maxFolderDepth
// levels succeeds. One level more throws ComError even though the folders exist on disk.
TEST_F(CompareFolderTest, NestingDepthIsBounded) {
    std::string relative = "a";
    for (int i = 1; i < maxFolderDepth + 1; ++i) relative += "\\a";
    temp.makeFolder(relative);  // 65 levels on disk
    auto nested = [](int levels) {
        std::string xml = "<dir>";
        for (int i = 1; i < levels; ++i) xml += "<dir name=\"a\">";
        xml += "<f name=\"Optional\"/>";
        for (int i = 1; i < levels; ++i) xml += "</dir>";
        return xml + "</dir>";
    };
    load(nested(maxFolderDepth));
    EXPECT_EQ(compare(temp.path() + "\\a"), 0);
    load(nested(maxFolderDepth + 1));
    EXPECT_THROW(compare(temp.path() + "\\a"), ComError);
}

}  // namespace
}  // namespace zu

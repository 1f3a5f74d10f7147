// The control object: defaults, scripting surface lookup, chosen setups, persisted form.
#include <gtest/gtest.h>

#include "support/FailureOf.h"
#include "control/Canvas.h"
#include "control/DispatchTable.h"
#include "control/PersistedForm.h"
#include "control/ZeltoUpdateControl.h"
#include "support/TestHttpServer.h"
#include "support/TestPorts.h"

namespace zu {
namespace {

using test::failureOf;

// get and call reach members exactly as a script does: name to id through the dispatch table, then
// the member.
struct ControlTest : ::testing::Test {
    test::TestPorts world;
    ZeltoUpdateControl control{world.ports()};

    DispatchValue get(std::string_view name) {
        return findMember(*findMemberId(name))->get(control);
    }
    void call(std::string_view name, std::int16_t id) {
        findMember(*findMemberId(name))->call(control, DispatchValue{id});
    }
};

// Building the control asks the shell once for its application-data folder and keeps the answer in
// the state's tokens.
TEST_F(ControlTest, NewControlHasDefaultsAndAskedTheShellOnce) {
    EXPECT_EQ(control.properties(), ControlProperties{});
    EXPECT_EQ(std::get<bool>(get("allowUploads")), false);
    EXPECT_EQ(world.shell.calls, 1);
    EXPECT_EQ(control.state().tokens.appDataFolder, world.shell.folder);
    EXPECT_FALSE(control.isModified());
    EXPECT_TRUE(control.state().chosenSetups.empty());
}

TEST_F(ControlTest, ShellWithoutFolderLeavesItEmpty) {
    world.shell.folder.clear();
    ZeltoUpdateControl other{world.ports()};
    EXPECT_EQ(other.state().tokens.appDataFolder, "");
}

// Lookup ignores case and needs the whole name. Ids run 1 to 13 with no gaps, and 0 or 14 find
// nothing.
TEST(DispatchTableTest, NamesResolveWithoutCaseAndTheFirstEntryWins) {
    const std::pair<const char*, int> cases[] = {
        {"allowUploads", 1}, {"ProductName", 5},        {"productname", 5},  {"PRODUCTNAME", 5},
        {"productsCatalogURL", 4}, {"PRODUCTSCATALOGURL", 4}, {"AddSetup", 9}, {"removesetup", 10},
        {"GetXMLSetups", 11}, {"update", 12},           {"GetXmlProducts", 13},
    };
    for (auto [name, id] : cases) EXPECT_EQ(findMemberId(name), id) << name;
    EXPECT_FALSE(findMemberId("productNam"));
    EXPECT_FALSE(findMember(0));
    EXPECT_FALSE(findMember(14));
    ASSERT_EQ(dispatchTable().size(), 13u);
    for (std::size_t i = 0; i < dispatchTable().size(); ++i) EXPECT_EQ(dispatchTable()[i].id, int(i) + 1);
}

// Id 8 has no name of its own here, yet writing through it shows up under id 4 and its name, and
// marks the control modified.
TEST_F(ControlTest, IdEightReachesTheSameMemberAsFour) {
    findMember(8)->put(control, std::string("http://srv/products.xml"));
    EXPECT_EQ(std::get<std::string>(get("productsCatalogURL")), "http://srv/products.xml");
    EXPECT_EQ(std::get<std::string>(findMember(4)->get(control)), "http://srv/products.xml");
    EXPECT_TRUE(control.isModified());
}

// Written strings are stored as given, blanks included, with no parsing as a version.
TEST_F(ControlTest, WritesStoreValuesUnvalidated) {
    findMember(*findMemberId("PRODUCTVERSION"))->put(control, std::string(" not a version "));
    findMember(1)->put(control, true);
    EXPECT_EQ(control.properties().productVersion, " not a version ");
    EXPECT_TRUE(control.properties().allowUploads);
}

// Ids 9 and 10 are AddSetup and removesetup. An id already chosen is not added twice, removing an
// absent id does nothing, and the whole 16-bit range is kept in the 32-bit list.
TEST_F(ControlTest, ChosenSetupListEdits) {
    struct Case {
        std::vector<std::pair<char, std::int16_t>> ops;  // 'a' add, 'r' remove
        std::vector<std::int32_t> expected;
    };
    const Case cases[] = {
        {{{'a', 3}, {'a', 3}, {'r', 3}}, {}},
        {{{'a', 5}, {'a', 3}, {'a', 5}, {'r', 5}}, {3}},
        {{{'a', 1}, {'a', 2}, {'r', 9}}, {1, 2}},
        {{{'a', -1}}, {-1}},
        {{{'a', -32768}, {'a', 32767}}, {-32768, 32767}},
    };
    for (const Case& c : cases) {
        ZeltoUpdateControl fresh{world.ports()};
        // A fresh control per case, so no chosen setups carry over.
        for (auto [op, id] : c.ops) findMember(op == 'a' ? 9 : 10)->call(fresh, DispatchValue{id});
        EXPECT_EQ(fresh.state().chosenSetups, c.expected);
    }
}

// Items come out in a fixed order, and loading them back restores every property and the extent.
TEST(PersistedFormTest, ItemsComeInOrderAndRoundTrip) {
    ControlProperties props{true, "http://d/?f=", "http://c/cat", "http://p/prod", "Dic", "3.0", "http://u/up"};
    const auto items = savePersistedForm(props, Extent{2646, 1058});
    std::vector<std::string> names;
    for (const auto& i : items) names.push_back(i.name);
    EXPECT_EQ(names, (std::vector<std::string>{"_Version", "_ExtentX", "_ExtentY", "_StockProps",
                                               "productsCatalogURL", "productName", "productVersion",
                                               "catalogURL", "downloadURL", "uploadURL", "allowUploads"}));
    EXPECT_EQ(std::get<std::int32_t>(items[0].value), 65536);

    ControlProperties loaded;
    Extent extent;
    // Returns the saved value for a name, or nullopt when there is none.
    loadPersistedForm(loaded, extent, [&](const std::string& name) -> std::optional<PersistValue> {
        for (const auto& i : items)
            if (i.name == name) return i.value;
        return std::nullopt;
    });
    EXPECT_EQ(loaded, props);
    EXPECT_EQ(extent, (Extent{2646, 1058}));
}

TEST(PersistedFormTest, MissingItemsLeaveValuesAsTheyAre) {
    ControlProperties props;
    props.uploadURL = "kept";
    props.allowUploads = true;
    Extent extent{10, 20};
    // allowUploads is offered as a string, not a bool; like a missing item, it leaves the current
    // value. With no extent items, the extent keeps 10 by 20.
    loadPersistedForm(props, extent, [](const std::string& name) -> std::optional<PersistValue> {
        if (name == "productName") return std::string("Dic");
        if (name == "allowUploads") return std::string("wrong type");
        return std::nullopt;
    });
    EXPECT_EQ(props.productName, "Dic");
    EXPECT_EQ(props.uploadURL, "kept");
    EXPECT_TRUE(props.allowUploads);
    EXPECT_EQ(extent, (Extent{10, 20}));
}

TEST(DrawingTest, FillsWhiteThenDrawsTheInscribedEllipse) {
    struct Recorder : Canvas {
        std::vector<std::string> ops;
        void fillWhite(const Rect& r) override { ops.push_back(describe("fill", r)); }
        void ellipse(const Rect& r) override { ops.push_back(describe("ellipse", r)); }
        static std::string describe(const char* op, const Rect& r) {
            return std::string(op) + " " + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
        }
    } canvas;
    // The same rectangle is first filled white and then given the ellipse; the recorder checks
    // only the order and sizes.
    drawControl(canvas, Rect{0, 0, 100, 40});
    EXPECT_EQ(canvas.ops, (std::vector<std::string>{"fill 100x40", "ellipse 100x40"}));
}

// A page stays live while Update runs: its dialog pumps messages, and the page's calls
// arrive there. Every call that would change the control is refused with kBusyUpdating and
// changes nothing (the download reads the setup list a nested Update would rebuild);
// property reads still answer; the run then ends normally and the control works again.
TEST_F(ControlTest, CallsFromInsideARunningUpdateAreRefusedAndChangeNothing) {
    test::TempFolder folder;
    test::TestHttpServer server;
    // 40000 bytes gives the download enough data to pump more than once.
    server.route("/dl", [](const test::HttpRequest&) { return test::HttpResponse::ok(std::string(40000, 'p')); });
    ControlProperties props;
    props.downloadURL = server.url("/dl?f=");
    props.productName = "Dic";
    control.setProperties(props);
    control.state().productId = "77";
    control.state().tokens.appDataFolder = folder.path();
    control.state().catalogDocument = world.xml->createDocument();
    ASSERT_TRUE(control.state().catalogDocument.loadXML(
        "<catalog><setups><setup id='1' name='a.msi' size='39Kb'/></setups></catalog>"));
    control.state().setups = control.state().catalogDocument.selectSingleNode("catalog/setups");
    call("AddSetup", 1);

    // Each write or call gets a value of the member's own type, so a refusal can only come from
    // the busy state. None yields an empty value.
    auto sampleOf = [](ValueType type) -> DispatchValue {
        switch (type) {
            case ValueType::Bool: return true;
            case ValueType::String: return std::string("changed");
            case ValueType::Short: return std::int16_t{1};
            case ValueType::None: break;
        }
        return {};
    };
    int pumpsSeen = 0;
    // Runs on every pump of the dialog while Update is in progress, and tries every member of the
    // table from there.
    world.dialog.onPump = [&](int) {
        ++pumpsSeen;
        ASSERT_TRUE(control.isUpdating());
        ASSERT_EQ(control.state().setupItems.size(), 1u);
        // The element's address is kept so that after every attempt the setup list can be shown to
        // be the same, not rebuilt.
        const SetupItem* running = &control.state().setupItems.at(0);
        for (const DispatchMember& m : dispatchTable()) {
            SCOPED_TRACE(m.name);
            if (m.kind == MemberKind::Property) {
                EXPECT_EQ(readMember(control, m), m.get(control));
                EXPECT_EQ(failureOf([&] { writeMember(control, m, sampleOf(m.type)); }), kBusyUpdating);
            } else {
                EXPECT_EQ(failureOf([&] { callMember(control, m, sampleOf(m.argType)); }), kBusyUpdating);
            }
        }
        EXPECT_EQ(failureOf([&] { control.update(); }), kBusyUpdating);
        EXPECT_EQ(control.properties(), props);
        EXPECT_EQ(control.state().chosenSetups, std::vector<std::int32_t>{1});
        ASSERT_EQ(control.state().setupItems.size(), 1u);
        EXPECT_EQ(&control.state().setupItems.at(0), running);
    };

    // Member 12 is update; it takes no argument and reports success as true.
    EXPECT_EQ(std::get<bool>(callMember(control, *findMember(12), {})), true);
    EXPECT_GT(pumpsSeen, 1) << "the download and the installation pump";
    EXPECT_FALSE(control.isUpdating());
    EXPECT_EQ(world.installer.calls.size(), 2u) << "the run installed its one setup";

    // With the hook cleared, AddSetup is accepted again and appends after the setup chosen before
    // the run.
    world.dialog.onPump = nullptr;
    call("AddSetup", 2);
    EXPECT_EQ(control.state().chosenSetups, (std::vector<std::int32_t>{1, 2}));
}

}  // namespace
}  // namespace zu

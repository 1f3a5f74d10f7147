// Catalogues that use none of the rollout attributes, on machines without rollout policy,
// are answered byte for byte as before rollout existed: the answers below were written by
// the control that had no rollout rules, and stay as they are.
#include <gtest/gtest.h>

#include "Explain.h"
#include "FileText.h"
#include "MachineDescription.h"
#include "state/ControlState.h"

namespace zu::tool {
namespace {

const std::string kSource = ZU_SOURCE_DIR;
const std::string kAnswers = kSource + "/tools/zelto-catalog/tests/answers/";

std::string contentOf(const std::string& path) {
    const auto text = readFile(path);
    if (!text) ADD_FAILURE() << path << " cannot be read";
    return text.value_or("");
}

TEST(UnchangedAnswersTest, CataloguesWithoutRolloutAreAnsweredAsBefore) {
    struct Case {
        std::string catalogue, machine, answer;
    };
    const Case cases[] = {
        {"docs/examples/setups-dic.xml", "docs/examples/machine-dic.json", "setups-dic.xml"},
        {"fuzz/corpus/setups/evaluated.xml", "tools/zelto-catalog/tests/answers/machine-fuzz.json", "evaluated.xml"},
        {"fuzz/corpus/setups/errors-only.xml", "tools/zelto-catalog/tests/answers/machine-fuzz.json", "errors-only.xml"},
        {"fuzz/corpus/setups/folder-error.xml", "tools/zelto-catalog/tests/answers/machine-fuzz.json", "folder-error.xml"},
    };
    for (const Case& c : cases) {
        const MachineDescription machine = parseMachineDescription(contentOf(kSource + "/" + c.machine));
        applyTimeZone(machine);
        ControlState state;
        const std::string answer = evaluateOnMachine(contentOf(kSource + "/" + c.catalogue), machine, state);
        EXPECT_EQ(answer, contentOf(kAnswers + c.answer)) << c.catalogue;
    }
}

}  // namespace
}  // namespace zu::tool

/*
 * Runs the command-line verbs over a ZeltoUpdateControl: each sets the control's properties from a
 * Command, calls an XML entry point, prints the answer on console.out and turns the outcome into
 * an exit code. evaluate is the shared path for check, update and both forms of run; it collects
 * the error message, its reason and the held-back setups through an EvaluationTrace and parses the
 * answer into a SetupsAnswer. update and run share updateProduct, which checks the chain,
 * evaluates, picks the setups and installs through the shared RunWatch. Both forms of run take a
 * new control from newControl for each configured product.
 */
#include "cli/Commands.h"

#include <algorithm>

#include "cli/ExitCodes.h"
#include "cli/ProductsReport.h"
#include "cli/XmlDeclaration.h"
#include "cli/RunWatch.h"
#include "cli/SetupsAnswer.h"
#include "common/ComError.h"
#include "common/StringIds.h"
#include "common/EvaluationTrace.h"
#include "common/XmlDom.h"
#include "common/PolicyStore.h"
#include "control/ZeltoUpdateControl.h"
#include "trust/UnattendedChain.h"

namespace zu::cli {
namespace {

// Remembers the message an error answer carries, and why; and the setups held back on this
// machine, with their reasons.
class AnsweredMessage final : public EvaluationTrace {
public:
    bool listening() const override { return false; }
    void answeredMessage(int messageId, const std::string& why) override {
        id = messageId;
        reason = why;
    }
    void setupHeldBack(const std::string& setupId, const std::string& name, const std::string& why) override {
        heldBack.push_back("setup " + setupId + " \"" + name + "\" held back: " + why);
    }
    int id = 0;
    std::string reason;
    std::vector<std::string> heldBack;
};

// One evaluation's result: the raw answer, its parsed form, and what the trace saw; messageId 0
// marks an ordinary answer, which may still offer no setups.
struct Evaluation {
    std::string answer;
    SetupsAnswer read;
    int messageId = 0;  // of an error answer (225, 226, 227); 0 otherwise
    std::string reason;  // why the evaluation answered that message
    std::vector<std::string> heldBack;  // "setup 2 \"b.msi\" held back: halted"

    bool notInstalled() const { return messageId == sid::noInstalledVersion; }
    // The catalogue could not be obtained or evaluated (226, 227).
    bool failed() const { return messageId != 0 && !notInstalled(); }
};

// Starts from the control's current properties, so fields a Command does not carry keep their
// values, and overrides only the six it does carry. The answer is parsed even when it is an error
// answer, so errorSummary is there for reportMessage.
Evaluation evaluate(ZeltoUpdateControl& control, XmlFactory& xml, const Command& command) {
    ControlProperties props = control.properties();
    props.catalogURL = command.catalogUrl;
    props.productName = command.productName;
    props.productVersion = command.productVersion;
    props.downloadURL = command.downloadUrl;
    props.uploadURL = command.uploadUrl;
    props.allowUploads = command.allowUploads;
    control.setProperties(props);
    AnsweredMessage message;
    Evaluation evaluation;
    evaluation.answer = control.getXmlSetups(&message);
    evaluation.messageId = message.id;
    evaluation.reason = message.reason;
    evaluation.heldBack = std::move(message.heldBack);
    evaluation.read = readSetupsAnswer(xml, evaluation.answer);
    return evaluation;
}

// The message of an error answer; for a catalogue not obtained or not evaluated, the reason
// too (`verb` names the command on that line).
void reportMessage(const Evaluation& evaluation, const char* verb, const Console& console) {
    // The summary line goes out for every error answer; the reason line only for a failure, never
    // for not-installed, and only when the trace gave a reason.
    console.err << "message " << evaluation.messageId << ": " << evaluation.read.errorSummary << "\n";
    if (evaluation.failed() && !evaluation.reason.empty())
        console.err << "zeltoupdate " << verb << ": " << evaluation.reason << "\n";
}

// Says why the machine's catalogue keys refused the catalogue, if they did.
bool reportRefusal(const ZeltoUpdateControl& control, const char* verb, const Console& console) {
    const std::string& refusal = control.state().catalogRefusal;
    if (refusal.empty()) return false;
    console.err << "zeltoupdate " << verb << ": the catalogue is refused by the machine's CatalogKeys (" << refusal
                << ")\n";
    return true;
}

// The outcome of one product's update: its exit code, and whether it ended because no
// version of the product is installed (message 225).
struct ProductUpdate {
    int exit = exitcode::ok;
    bool notInstalled = false;
};

// The answer with only the products installed under `nameMsi`.
std::string onlyNamed(XmlFactory& xml, const std::string& answer, const std::string& nameMsi) {
    // A document that does not parse, or has no catalog/products node, is returned unchanged.
    // Otherwise each product whose productNameMSI is missing or differs is removed; e.g. nameMsi
    // "a.msi" over products a.msi, b.msi and one without the node keeps only a.msi.
    const XmlDocument doc = xml.createDocument();
    if (!doc.loadXML(answer)) return answer;
    const XmlNode products = doc.selectSingleNode("catalog/products");
    if (products.empty()) return answer;
    for (const XmlNode& product : products.selectNodes("product")) {
        const XmlNode name = product.selectSingleNode("productNameMSI");
        if (name.empty() || name.text() != nameMsi) products.removeChild(product);
    }
    return doc.xml();
}

}  // namespace

int productsCommand(ZeltoUpdateControl& control, XmlFactory& xml, const Command& command, const Console& console) {
    ControlProperties props = control.properties();
    props.productsCatalogURL = command.productsUrl;
    control.setProperties(props);
    std::string answer;
    try {
        answer = control.getXmlProducts();
    } catch (const ComError& e) {
        console.err << "zeltoupdate products: " << e.what() << "\n";
        return exitcode::failed;
    }
    // An empty answer is blamed on the machine's catalogue keys when the control recorded a
    // refusal, else on malformed XML; both end with failed.
    if (answer.empty()) {
        if (!reportRefusal(control, "products", console))
            console.err << "zeltoupdate products: the products catalogue is not well-formed XML\n";
        return exitcode::failed;
    }
    if (!command.nameMsi.empty()) answer = onlyNamed(xml, answer, command.nameMsi);
    console.out << declaredAsUtf8(answer) << console.answerEnd;
    return exitcode::ok;
}

int checkCommand(ZeltoUpdateControl& control, XmlFactory& xml, const Command& command, const Console& console) {
    const Evaluation evaluation = evaluate(control, xml, command);
    // Table prints one line per offered setup, so nothing when none are offered; any other format
    // prints the whole answer, an error answer included.
    if (command.format == OutputFormat::Table) {
        for (const OfferedSetup& setup : evaluation.read.setups) console.out << tableLine(setup) << console.answerEnd;
    } else {
        console.out << declaredAsUtf8(evaluation.answer) << console.answerEnd;
    }
    if (evaluation.messageId != 0) reportMessage(evaluation, "check", console);
    // The --why lines appear only for an ordinary answer; offered setups come from the parsed
    // answer, held-back ones from the trace.
    if (command.why && evaluation.messageId == 0) {
        for (const OfferedSetup& setup : evaluation.read.setups)
            console.err << "zeltoupdate check: setup " << setup.id << " \"" << setup.name << "\" offered\n";
        for (const std::string& line : evaluation.heldBack) console.err << "zeltoupdate check: " << line << "\n";
        if (evaluation.read.setups.empty() && evaluation.heldBack.empty())
            console.err << "zeltoupdate check: nothing is offered, and nothing is held back on this machine\n";
    }
    // Checked in this order: a product that is not installed, then a failed catalogue, then an
    // empty offer; e.g. messageId 0 with no setups gives noSetups.
    if (evaluation.notInstalled()) return exitcode::notInstalled;
    if (evaluation.failed()) return exitcode::failed;
    return evaluation.read.setups.empty() ? exitcode::noSetups : exitcode::ok;
}

namespace {

ProductUpdate updateProduct(ZeltoUpdateControl& control, XmlFactory& xml, const Command& command, RunWatch& watch,
                            const Console& console) {
    // Unattended, the program installs only through a chain something authenticates.
    if (const auto why = unauthenticatedChain(control.ports().policy.read(), {command.catalogUrl, command.downloadUrl})) {
        // The chain is checked before any evaluation, so a refused chain installs nothing and is
        // never reported as not installed.
        console.err << "zeltoupdate update: nothing is installed: " << *why << "\n";
        return {exitcode::installFailed, false};
    }
    const Evaluation evaluation = evaluate(control, xml, command);
    // Every error answer, not-installed included, stops the update with installFailed; the flag
    // lets run tell not-installed apart.
    if (evaluation.messageId != 0) {
        reportMessage(evaluation, "update", console);
        return {exitcode::installFailed, evaluation.notInstalled()};
    }
    std::vector<std::int16_t> chosen;
    if (command.allSetups) {
        for (const OfferedSetup& setup : evaluation.read.setups) chosen.push_back(setup.id);
    } else {
        // An id that is not offered fails the whole update before any setup is added to the
        // control; e.g. setups 1 and 7 with only 1 offered reports 7 and installs nothing.
        for (std::int16_t id : command.setups) {
            const bool offered = std::any_of(evaluation.read.setups.begin(), evaluation.read.setups.end(),
                                             [id](const OfferedSetup& s) { return s.id == id; });
            if (!offered) {
                console.err << "zeltoupdate update: setup " << id << " is not offered for " << command.productName << "\n";
                return {exitcode::installFailed};
            }
            chosen.push_back(id);
        }
    }
    // An empty choice counts as success: with --all it means the machine is offered nothing.
    if (chosen.empty()) {
        console.err << "zeltoupdate update: nothing to install for " << command.productName << "\n";
        return {exitcode::ok};
    }
    for (std::int16_t id : chosen) control.addSetup(id);
    // run shares one watch across its products, so it is reset before each Update to make exitCode
    // and uploadFailed describe this update alone.
    watch.reset();
    try {
        const bool succeeded = control.update();
        // The watch derives the code from Update's result and what it saw; installFailed with a
        // successful Update and a failed upload means the product is installed but a file was not
        // uploaded, which gets its own message.
        const int code = watch.exitCode(succeeded);
        if (code == exitcode::restartNeeded)
            console.err << "zeltoupdate update: installed; a restart completes the installation (not restarted)\n";
        else if (code == exitcode::cancelled)
            console.err << "zeltoupdate update: cancelled\n";
        else if (code == exitcode::installFailed && succeeded && watch.uploadFailed())
            console.err << "zeltoupdate update: " << command.productName
                        << " was installed, but a file the catalogue asked for was not uploaded\n";
        else if (code == exitcode::installFailed)
            console.err << "zeltoupdate update: the update of " << command.productName << " failed\n";
        return {code};
    } catch (const ComError& e) {
        console.err << "zeltoupdate update: " << e.what() << "\n";
        return {exitcode::installFailed};
    }
}

}  // namespace

int updateCommand(ZeltoUpdateControl& control, XmlFactory& xml, const Command& command, RunWatch& watch,
                  const Console& console) {
    return updateProduct(control, xml, command, watch, console).exit;
}

int runCommand(const std::vector<ConfiguredProduct>& products,
               const std::function<std::unique_ptr<ZeltoUpdateControl>()>& newControl, XmlFactory& xml, bool quiet,
               RunWatch& watch, const Console& console) {
    // With no product configured, only this notice is printed and the run ends with ok.
    if (products.empty()) console.err << "zeltoupdate run: no product is configured under HKLM\\" << kProductsKey << "\n";
    int worst = exitcode::ok;
    for (const ConfiguredProduct& product : products) {
        // A product skipped for a configuration problem counts as installFailed in the worst code.
        int code = exitcode::installFailed;
        if (!product.problem.empty()) {
            console.err << "zeltoupdate run: " << product.name << " is skipped: " << product.problem << "\n";
        } else {
            console.err << "zeltoupdate run: " << product.name << "\n";
            Command command;
            command.verb = Verb::Update;
            command.productName = product.name;
            command.catalogUrl = product.catalogUrl;
            command.downloadUrl = product.downloadUrl;
            command.uploadUrl = product.uploadUrl;
            command.allowUploads = product.allowUploads;
            command.allSetups = true;
            command.quiet = quiet;
            // Each product gets its own control, so properties and setups added for one do not
            // carry to the next.
            const auto control = newControl();
            const ProductUpdate outcome = updateProduct(*control, xml, command, watch, console);
            // A product configured here but not installed (any more) has nothing to update.
            if (outcome.notInstalled) {
                console.err << "zeltoupdate run: " << product.name << " is skipped: it is not installed\n";
                // continue leaves worst untouched, so a configured product that is not installed
                // never worsens the run's exit code.
                continue;
            }
            code = outcome.exit;
            console.err << "zeltoupdate run: " << product.name << ": exit " << code << "\n";
        }
        worst = worseUpdateExit(worst, code);
    }
    return worst;
}

int runCheckCommand(const std::vector<ConfiguredProduct>& products,
                    const std::function<std::unique_ptr<ZeltoUpdateControl>()>& newControl, XmlFactory& xml,
                    OutputFormat format, const Console& console) {
    // Each configured product adds exactly one entry, problems included, in the order given.
    std::vector<ProductCheck> report;
    for (const ConfiguredProduct& product : products) {
        ProductCheck checked;
        checked.name = product.name;
        if (!product.problem.empty()) {
            checked.status = ProductStatus::Failed;
            checked.reason = product.problem;
            report.push_back(std::move(checked));
            continue;
        }
        // Only evaluate reads this command; Update is never called, so no setup is added or
        // installed.
        Command command;
        command.productName = product.name;
        command.catalogUrl = product.catalogUrl;
        command.downloadUrl = product.downloadUrl;
        command.uploadUrl = product.uploadUrl;
        const auto control = newControl();
        Evaluation evaluation = evaluate(*control, xml, command);
        // The version is taken from the control after evaluation; for a product that is not
        // installed it is cleared below, so the report shows none.
        checked.version = control->state().effectiveVersion;
        checked.messageId = evaluation.messageId;
        if (evaluation.notInstalled()) {
            checked.status = ProductStatus::NotInstalled;
            checked.version.clear();
        } else if (evaluation.failed()) {
            checked.status = ProductStatus::Failed;
            checked.reason = evaluation.reason;
        } else {
            checked.setups = std::move(evaluation.read.setups);
            checked.status = checked.setups.empty() ? ProductStatus::Current : ProductStatus::Offered;
            if (checked.setups.empty()) checked.reason = evaluation.read.errorSummary;
        }
        report.push_back(std::move(checked));
    }
    if (format == OutputFormat::Json)
        console.out << productsJson(report) << console.answerEnd;
    else
        console.out << productsTable(report, console.answerEnd);
    return productsExit(report);
}

}  // namespace zu::cli

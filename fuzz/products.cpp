// GetXMLProducts over an arbitrary products catalogue, with the pugixml DOM and a
// scripted installer that knows some of the products.
#include "catalog/CatalogMethods.h"
#include "common/ComError.h"
#include "FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zu::fuzz::FuzzWorld world(std::string(reinterpret_cast<const char*>(data), size));
    world.installer.productStates["{A}"] = 5;
    world.installer.productNames["{A}"] = "Contas";
    world.installer.productStates["{B}"] = 5;
    world.installer.productStates["{C}"] = 2;
    zu::ControlState state;
    state.props.productsCatalogURL = "http://catalog.test/products";
    try {
        zu::getXmlProducts(state, world.ports());
        zu::getXmlProducts(state, world.ports());  // the kept document is replaced
    } catch (const zu::ComError&) {
        // The page sees the call fail with the code: a normal outcome.
    }
    return 0;
}

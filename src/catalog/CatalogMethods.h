#pragma once
// The two catalogue methods of the control.
#include <string>

namespace zu {

class EvaluationTrace;
struct ControlState;
struct Ports;

// Never throws: failures become the error catalogue. `trace`, when given, is told each
// decision of the evaluation.
std::string getXmlSetups(ControlState& state, const Ports& ports, EvaluationTrace* trace = nullptr);
// Throws ComError for platform failures; "" for an empty URL or a malformed catalogue.
std::string getXmlProducts(ControlState& state, const Ports& ports);

}  // namespace zu

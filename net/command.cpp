#include "net/command.h"

namespace command {

std::string Payload(const wxJSONValue& command) {
    return wxJSONWriter(wxJSONWRITER_STYLED, 0, 3).Write(command);
}

}  // namespace command

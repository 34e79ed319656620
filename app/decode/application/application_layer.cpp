#include "app/decode/application/application_layer.h"

namespace quillet {

AppProtocol RecogniseApplication(const AppPayload&) {
    return AppProtocol::None;
}

AppProtocol AppendApplicationInfo(const AppPayload& app, std::string&) {
    return RecogniseApplication(app);
}

void AppendApplicationDetails(const AppPayload&, DetailLines&) {}

} // namespace quillet

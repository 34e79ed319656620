// A second start as the program makes it: claims the single-instance event and asks the
// first instance to come forward. Exit code 0 when it did (the program then ends with 0),
// 3 when the event is held but no window answered, 4 when this is the first instance,
// 6 when a window took the request without answering in time (the program ends with 0).

#include "app/ui/single_instance.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    quillet::ui::SingleInstance instance;
    switch (instance.Claim(QStringLiteral("Quillet v2.21"), 3000)) {
    case quillet::ui::InstanceClaim::OtherRaised:
        return 0;
    case quillet::ui::InstanceClaim::HeldNoWindow:
        return 3;
    case quillet::ui::InstanceClaim::OtherBusy:
        return 6;
    case quillet::ui::InstanceClaim::First:
        return 4;
    case quillet::ui::InstanceClaim::EventFailed:
        break;
    }
    return 5;
}

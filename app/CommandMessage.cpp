/*
 * Writes the shared line starts; a warning extends the plain one: "veltrane-check: warning: ".
 */
#include "app/CommandMessage.h"

std::ostream& CommandMessage(std::ostream& err) {
    return err << "veltrane-check: ";
}

std::ostream& CommandWarning(std::ostream& err) {
    return CommandMessage(err) << "warning: ";
}

#pragma once

#include <ostream>

// Every line the command writes to standard error starts with its name, so
// that a reader of a cron mail or of a pipeline's output knows which program
// speaks. These write that start and hand the stream back for the message:
//     CommandMessage(err) << "cannot write the export\n";
std::ostream& CommandMessage(std::ostream& err);

// The same for something that went wrong without stopping the command.
std::ostream& CommandWarning(std::ostream& err);

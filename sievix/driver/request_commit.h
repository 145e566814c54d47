// Serving a request found in a netmail folder exactly once.
//
// While a request is served, everything it produces waits in the run's outbox (outbox.h):
// the reply, the error report, the changed filter file and text store. Its commit writes the
// journal SVXREQ.JNL in the home directory (the outputs' steps, then the step that deletes
// the request or marks it received, then "end"), puts it on the disk, does the steps and
// removes it. A run that finds a complete journal does the steps that are left before it
// serves anything; a journal without its end (the run stopped while writing it) is dropped
// with the temporary files its stage list SVXREQ.STG names, and the request, untouched, is
// served again. So a request is deleted or marked only once its reply and every change it
// made are published, and a request whose outputs cannot be written is left for the next
// scan (with a '!' line and exit code 3).
//
// The home lock keeps other runs of the home away meanwhile, so the journal needs no lock
// of its own.
#pragma once

#include <string>

namespace sievix {

struct Run;

// Starts the unit of one request: its outputs go into the run's outbox.
void beginRequest(Run& run);

// Publishes what the request produced and then deletes it (KILL_TO_SIEVIX) or marks it
// received. When anything of it could not be written (a mail, or a change of a file: not
// `changesStaged`), nothing is published, the request stays as it is and the run will end
// with exit code 3. False in that case.
bool commitRequest(Run& run, const std::string& requestPath, bool changesStaged);

// Ends the unit without publishing anything (a request that was not served).
void dropRequest(Run& run);

// Finishes or drops what a stopped run left of a request's commit. False when a complete
// journal could not be finished (logged): then no request may be served in this run, lest
// one be served twice.
[[nodiscard]] bool recoverRequest(Run& run);

}  // namespace sievix

/*
 * Carries out the EXE action in three steps: check the permission, write the text for the program,
 * start it. A failure in either of the first two returns false before anything is started.
 */
#include "sievix/filter/exe_action.h"

#include "common/text.h"
#include "sievix/filter/message_template.h"
#include "sievix/services/external_programs.h"

namespace sievix {

bool runExeAction(std::string_view argument, int lineNumber, FilterMessage& message,
                  MessageFacts& facts, ActionContext& context) {
  argument = ftn::trimLeft(argument);
  const FilterEnvironment& environment = context.environment;
  ExePermission permission{environment.exeFilters, environment.exeMode, environment.exeDenyList};
  // Checked first, so a refused command does not touch MSGTEXT.TXT.
  if (!isCommandPermitted(argument, permission, context.log)) return false;
  TemplateContext fields = messageTemplateContext(message, facts);
  UserScope user = userScopeOf(context.user);
  if (!prepareMessageText(fields, argument, environment.homeDirectory,
                          {environment.confinement, user, lineNumber}, context.log)) {
    return false;
  }
  // Exit code 0 and higher codes mean started; a negative result gives false.
  return runCommand(argument, context.log) >= 0;
}

}  // namespace sievix

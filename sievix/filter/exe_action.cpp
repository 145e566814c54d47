#include "sievix/filter/exe_action.h"

#include "common/text.h"
#include "sievix/filter/message_template.h"
#include "sievix/services/external_programs.h"

namespace sievix {

bool runExeAction(std::string_view argument, FilterMessage& message, MessageFacts& facts,
                  ActionContext& context) {
  argument = ftn::trimLeft(argument);
  const FilterEnvironment& environment = context.environment;
  if (!isCommandPermitted(argument, environment.exeFilters, environment.exeMode, context.log)) {
    return false;
  }
  TemplateContext fields = messageTemplateContext(message, facts);
  if (!prepareMessageText(fields, argument, environment.homeDirectory, context.user.directory,
                          context.log)) {
    return false;
  }
  return runCommand(argument, context.log) >= 0;
}

}  // namespace sievix

/*
 * Wires the process start. describe_application lists the services and handlers. run_application
 * creates the context, then the platform, then the app, and runs the loop. run_with ends the
 * process with the loop's status.
 */
#include "shell/run.h"

#include "config/shell_config.h"
#include "instance/deep_link.h"
#include "instance/single_instance.h"
#include "platform/gtk/gtk_platform.h"
#include "services/dialog_service.h"
#include "services/fs_service.h"
#include "services/opener_service.h"
#include "shell/process_exit.h"
#include "shell/setup.h"

namespace lindevaart::shell {

AppBuilder describe_application() {
  AppBuilder description;
  description
      .service(instance::make_single_instance_service(
          [](App& app, std::vector<std::string>, std::string) { focus_main_window(app); }))
      .service(instance::make_deep_link_service())
      .service(services::make_opener_service(services::LinkClickScript::On))
      .service(services::make_dialog_service())
      .service(services::make_fs_service());
  description.on_menu_event(&handle_menu_event).setup(&setup_application);
  return description;
}

int run_application(AppBuilder description, const ContextFactory& make_context,
                    const PlatformFactory& make_platform) {
  config::ShellContext context = create_context_on_thread(make_context);
  // Context creation comes first; a failure there has already ended the process before any
  // platform is made.
  auto platform = make_platform();
  if (!platform) exit_fatally(std::string(BuildFailed) + ": " + platform.error().message);
  int code;
  {
    auto app = std::move(description).build(**platform, std::move(context));
    if (!app) exit_fatally(std::string(BuildFailed) + ": " + app.error().message);
    // After the services: a second instance has handed over by now without
    // ever connecting to the display.
    if (auto connected = (*platform)->connect(); !connected)
      exit_fatally(std::string(BuildFailed) + ": " + connected.error().message);
    code = (*app)->run();
  }
  return code;
}

void run_with(const ContextFactory& make_context) {
  end_process(run_application(describe_application(), make_context, &platform::gtk::make_platform));
}

void run() { run_with(&config::create_context); }

}  // namespace lindevaart::shell

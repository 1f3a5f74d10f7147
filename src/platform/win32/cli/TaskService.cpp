/*
 * Drives Task Scheduler 2.0 through COM: each public call connects afresh, opens the task folder
 * and then registers, deletes or reads one task. Registration builds a new definition (settings, a
 * daily and/or logon trigger, one exec action), creates the folder if needed and stores the task.
 * Deletion and description treat a missing folder or task as an ordinary answer (false or no
 * report); other failures go to check. The description reads back triggers, command, account, run
 * times and last result, and leaves a field empty when its read fails.
 */
#include "platform/win32/cli/TaskService.h"

#include <windows.h>
#include <taskschd.h>

#include <cstdio>
#include <string>

#include "platform/win32/ComSupport.h"

namespace zu::win {
namespace {

const CLSID kTaskSchedulerClass = {0x0f87369f, 0xa4e5, 0x4cfc, {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};
const IID kTaskServiceIid = {0x2faba4c7, 0x4da9, 0x4013, {0x96, 0x97, 0x20, 0xcc, 0x3f, 0xd4, 0x0f, 0x85}};
const IID kDailyTriggerIid = {0x126c5cd8, 0xb288, 0x41d5, {0x8d, 0xbf, 0xe4, 0x91, 0x44, 0x6a, 0xdc, 0x5c}};
const IID kExecActionIid = {0x4c3d624d, 0xfd6b, 0x49a3, {0xb9, 0xb7, 0x09, 0xcb, 0x3c, 0xd3, 0xf0, 0x47}};

// Both "file" and "path" not found mean the folder or task is absent. Callers turn either one into
// an empty answer instead of an error.
bool isNotFound(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

ComPtr<ITaskService> connect() {
    ComPtr<ITaskService> service;
    check(CoCreateInstance(kTaskSchedulerClass, nullptr, CLSCTX_INPROC_SERVER, kTaskServiceIid, service.putVoid()),
          "the Task Scheduler cannot be reached");
    Variant none;
    // Empty variants for server, user, domain and password connect to the local machine as the
    // current user.
    check(service->Connect(*none.get(), *none.get(), *none.get(), *none.get()), "ITaskService::Connect");
    return service;
}

// The folder, made when `create` and it is missing; empty when missing otherwise.
ComPtr<ITaskFolder> folderOf(ITaskService& service, const std::string& path, bool create) {
    ComPtr<ITaskFolder> folder;
    const Bstr name(widen(path));
    const HRESULT hr = service.GetFolder(name.get(), folder.put());
    if (SUCCEEDED(hr)) return folder;
    // Only a not-found result falls through; any other GetFolder failure goes to check.
    if (!isNotFound(hr)) check(hr, "ITaskService::GetFolder");
    if (!create) return {};
    // A missing folder is created under the root "\" with the full path as its name, and no
    // security descriptor is passed.
    ComPtr<ITaskFolder> root;
    const Bstr rootName(L"\\");
    check(service.GetFolder(rootName.get(), root.put()), "ITaskService::GetFolder");
    Variant noSddl;
    check(root->CreateFolder(name.get(), *noSddl.get(), folder.put()), "ITaskFolder::CreateFolder");
    return folder;
}

std::wstring startOfDay(int minute) {
    wchar_t text[32];
    // minute / 60 is the hour and minute % 60 the minute. For example, minute 90 gives
    // "2001-01-01T01:30:00".
    std::swprintf(text, 32, L"2001-01-01T%02d:%02d:00", minute / 60, minute % 60);
    return text;
}

std::string dateText(DATE date) {
    // A DATE of 0 is treated as no time at all. It gives empty text, as does a date that cannot be
    // converted.
    if (date == 0) return {};
    SYSTEMTIME t{};
    if (!VariantTimeToSystemTime(date, &t)) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// False when the scheduler cannot delay the daily run at random (Wine's, for one).
bool addTriggers(ITaskDefinition& definition, const cli::TaskDefinition& task) {
    // Stays true unless a random delay was asked for and refused; with no daily trigger or no
    // delay it stays true.
    bool delayed = true;
    ComPtr<ITriggerCollection> triggers;
    check(definition.get_Triggers(triggers.put()), "ITaskDefinition::get_Triggers");
    if (task.dailyMinute) {
        ComPtr<ITrigger> trigger;
        check(triggers->Create(TASK_TRIGGER_DAILY, trigger.put()), "ITriggerCollection::Create(daily)");
        const Bstr start(startOfDay(*task.dailyMinute));
        check(trigger->put_StartBoundary(start.get()), "ITrigger::put_StartBoundary");
        // Without IDailyTrigger, the interval keeps the scheduler's default and any requested
        // delay counts as refused.
        const auto daily = trigger.as<IDailyTrigger>(kDailyTriggerIid);
        if (daily) check(daily->put_DaysInterval(1), "IDailyTrigger::put_DaysInterval");
        if (task.randomDelayMinutes > 0) {
            // An ISO 8601 duration: 30 minutes becomes "PT30M".
            const Bstr delay(L"PT" + std::to_wstring(task.randomDelayMinutes) + L"M");
            const HRESULT hr = daily ? daily->put_RandomDelay(delay.get()) : E_NOTIMPL;
            // E_NOTIMPL, whether returned by the scheduler or standing in for a missing
            // IDailyTrigger, only clears the flag. The trigger is kept without the delay, and
            // other errors go to check.
            if (hr == E_NOTIMPL)
                delayed = false;
            else
                check(hr, "IDailyTrigger::put_RandomDelay");
        }
    }
    // The logon trigger is created with its defaults; nothing is set on it.
    if (task.atLogon) {
        ComPtr<ITrigger> trigger;
        check(triggers->Create(TASK_TRIGGER_LOGON, trigger.put()), "ITriggerCollection::Create(logon)");
    }
    return delayed;
}

void addAction(ITaskDefinition& definition, const cli::TaskDefinition& task) {
    ComPtr<IActionCollection> actions;
    check(definition.get_Actions(actions.put()), "ITaskDefinition::get_Actions");
    ComPtr<IAction> action;
    check(actions->Create(TASK_ACTION_EXEC, action.put()), "IActionCollection::Create");
    // Path and arguments can be set only through IExecAction, so a task without it would have no
    // command and the call throws.
    const auto exec = action.as<IExecAction>(kExecActionIid);
    if (!exec) throw ComError(E_NOINTERFACE, "IExecAction");
    const Bstr path(widen(task.program));
    const Bstr arguments(widen(task.arguments));
    check(exec->put_Path(path.get()), "IExecAction::put_Path");
    check(exec->put_Arguments(arguments.get()), "IExecAction::put_Arguments");
}

std::string commandOf(ITaskDefinition& definition) {
    ComPtr<IActionCollection> actions;
    ComPtr<IAction> action;
    if (FAILED(definition.get_Actions(actions.put()))) return {};
    // Task Scheduler collections are 1-based; only the first action is reported.
    if (FAILED(actions->get_Item(1, action.put()))) return {};
    const auto exec = action.as<IExecAction>(kExecActionIid);
    if (!exec) return {};
    Bstr path, arguments;
    // A failed read leaves its Bstr empty, giving an empty path or no argument part.
    exec->get_Path(path.put());
    exec->get_Arguments(arguments.put());
    // For example, path "C:\z.exe" with arguments "run" gives "C:\z.exe run". Empty arguments add
    // no trailing space.
    return narrow(path.str()) + (arguments.str().empty() ? "" : " " + narrow(arguments.str()));
}

std::vector<cli::TaskTrigger> triggersOf(ITaskDefinition& definition) {
    std::vector<cli::TaskTrigger> found;
    ComPtr<ITriggerCollection> triggers;
    LONG count = 0;
    if (FAILED(definition.get_Triggers(triggers.put())) || FAILED(triggers->get_Count(&count))) return found;
    // Indexes run from 1 to count. A trigger that cannot be fetched is skipped, so the list may be
    // shorter than count.
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<ITrigger> trigger;
        if (FAILED(triggers->get_Item(i, trigger.put()))) continue;
        // If get_Type fails, the type stays TASK_TRIGGER_EVENT and the trigger is reported as
        // Other.
        TASK_TRIGGER_TYPE2 type = TASK_TRIGGER_EVENT;
        trigger->get_Type(&type);
        Bstr start;
        trigger->get_StartBoundary(start.put());
        cli::TaskTrigger t;
        t.kind = type == TASK_TRIGGER_DAILY   ? cli::TriggerKind::Daily
                 : type == TASK_TRIGGER_LOGON ? cli::TriggerKind::Logon
                                              : cli::TriggerKind::Other;
        t.start = narrow(start.str());
        found.push_back(t);
    }
    return found;
}

}  // namespace

bool TaskService::registerTask(const cli::TaskDefinition& task) {
    const ComPtr<ITaskService> service = connect();
    const ComPtr<ITaskFolder> folder = folderOf(*service.get(), task.folder, true);
    ComPtr<ITaskDefinition> definition;
    check(service->NewTask(0, definition.put()), "ITaskService::NewTask");
    ComPtr<ITaskSettings> settings;
    // The settings are best effort: when they cannot be read, the task keeps the scheduler's
    // defaults. With these settings a missed start runs once the machine is available again, and
    // running on batteries does not prevent a start.
    if (SUCCEEDED(definition->get_Settings(settings.put()))) {
        settings->put_StartWhenAvailable(VARIANT_TRUE);
        settings->put_DisallowStartIfOnBatteries(VARIANT_FALSE);
    }
    // A refused random delay does not stop registration; the caller learns of it only through the
    // returned false.
    const bool delayed = addTriggers(*definition.get(), task);
    addAction(*definition.get(), task);

    const Bstr name(widen(task.name));
    // A system task runs as SYSTEM under the service-account logon, with no password. Otherwise an
    // empty user and the interactive token run it as the registering user, and only while that
    // user is logged on.
    const Variant user = task.system ? Variant::fromBstr(L"SYSTEM") : Variant();
    Variant password, sddl;
    const TASK_LOGON_TYPE logon = task.system ? TASK_LOGON_SERVICE_ACCOUNT : TASK_LOGON_INTERACTIVE_TOKEN;
    ComPtr<IRegisteredTask> registered;
    // TASK_CREATE_OR_UPDATE replaces a task of the same name, so registering twice still leaves
    // one task.
    check(folder->RegisterTaskDefinition(name.get(), definition.get(), TASK_CREATE_OR_UPDATE, *user.get(),
                                         *password.get(), logon, *sddl.get(), registered.put()),
          "ITaskFolder::RegisterTaskDefinition");
    return delayed;
}

bool TaskService::deleteTask(const std::string& folderPath, const std::string& name) {
    const ComPtr<ITaskService> service = connect();
    const ComPtr<ITaskFolder> folder = folderOf(*service.get(), folderPath, false);
    // Returns false when the folder or the task does not exist, and true only after DeleteTask
    // succeeds.
    if (!folder) return false;
    const Bstr taskName(widen(name));
    const HRESULT hr = folder->DeleteTask(taskName.get(), 0);
    if (isNotFound(hr)) return false;
    check(hr, "ITaskFolder::DeleteTask");
    return true;
}

std::optional<cli::TaskReport> TaskService::describe(const std::string& folderPath, const std::string& name) {
    const ComPtr<ITaskService> service = connect();
    const ComPtr<ITaskFolder> folder = folderOf(*service.get(), folderPath, false);
    if (!folder) return std::nullopt;
    const Bstr taskName(widen(name));
    ComPtr<IRegisteredTask> task;
    const HRESULT hr = folder->GetTask(taskName.get(), task.put());
    // No folder or no task gives nullopt; any other GetTask failure goes to check.
    if (isNotFound(hr)) return std::nullopt;
    check(hr, "ITaskFolder::GetTask");

    cli::TaskReport report;
    ComPtr<ITaskDefinition> definition;
    // Each part of the report is read separately. A failed read leaves that field at its default
    // instead of failing the whole description.
    if (SUCCEEDED(task->get_Definition(definition.put()))) {
        report.triggers = triggersOf(*definition.get());
        report.command = commandOf(*definition.get());
        ComPtr<IPrincipal> principal;
        Bstr account;
        if (SUCCEEDED(definition->get_Principal(principal.put())) && SUCCEEDED(principal->get_UserId(account.put())))
            report.account = narrow(account.str());
    }
    // Starting at zero means a failed read and a DATE of 0 both end as empty text.
    DATE next = 0, last = 0;
    if (SUCCEEDED(task->get_NextRunTime(&next))) report.nextRun = dateText(next);
    if (SUCCEEDED(task->get_LastRunTime(&last))) report.lastRun = dateText(last);
    LONG result = 0;
    if (SUCCEEDED(task->get_LastTaskResult(&result))) report.lastResult = result;
    return report;
}

}  // namespace zu::win

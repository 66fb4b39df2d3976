/*
 * Keeps the application's menu bar, its actions and the keyboard focus around menus in step with a
 * MenuCommands object. Each listed command becomes an app. action, and its activation is passed to
 * MenuCommands::perform with an optional string or byte payload. validate refreshes the enabled
 * states before a menu shows. installMenu builds the GMenu model, or relabels it in place when
 * only texts changed, recording the section and position of each entry. After the model or the
 * window set changes, an idle pass walks each window's widgets to hook the menu bar's popovers, so
 * that their opening is reported and their closing gives the keyboard back to the page. The
 * remaining methods are the services MenuCommands calls: edit commands, windows, page scripts,
 * recent projects, sharing and panels.
 */
#include "launcher/gtk/menus.hpp"

#include "launcher/app/appearance.hpp"
#include "launcher/app/window_closing.hpp"
#include "launcher/gtk/info_panels.hpp"
#include "launcher/gtk/open_url.hpp"
#include "launcher/gtk/sharing_popover.hpp"
#include "launcher/gtk/window_shell.hpp"

#include <array>
#include <functional>
#include <utility>

namespace modaro::launcher {
namespace {

// Pairs a command with its action name. takesText decides whether the action gets a parameter
// type, and so whether its menu items carry a target.
struct ActionName {
    MenuCommand command;
    const char* name;
    // The recent projects and the toolbox carry their item's represented object.
    bool takesText;
};

// A recent project's id travels as bytes: a GVariant string would end at a NUL in it.
bool carriesBytes(MenuCommand command) {
    return command == MenuCommand::openRecentProject;
}

// addActions registers, and validate updates, actions in this order. actionOf takes the first
// match, so each command is listed once.
constexpr std::array<ActionName, 23> actionNames{{
    {MenuCommand::showAbout, "show-about", false},
    {MenuCommand::checkForUpdates, "check-for-updates", false},
    {MenuCommand::showWorkbenchPreferences, "show-workbench-preferences", false},
    {MenuCommand::quit, "quit", false},
    {MenuCommand::newProject, "new-project", false},
    {MenuCommand::openProject, "open-project", false},
    {MenuCommand::renameProject, "rename-project", false},
    {MenuCommand::shareProject, "share-project", false},
    {MenuCommand::closeProject, "close-project", false},
    {MenuCommand::closeWindow, "close-window", false},
    {MenuCommand::undo, "undo", false},
    {MenuCommand::redo, "redo", false},
    {MenuCommand::cut, "cut", false},
    {MenuCommand::copy, "copy", false},
    {MenuCommand::paste, "paste", false},
    {MenuCommand::selectAll, "select-all", false},
    {MenuCommand::showToolboxTool, "show-toolbox-tool", true},
    {MenuCommand::minimize, "minimize", false},
    {MenuCommand::showFirstUse, "show-first-use", false},
    {MenuCommand::showShortcuts, "show-shortcuts", false},
    {MenuCommand::showReleaseNotes, "show-release-notes", false},
    {MenuCommand::openCreativeGuidance, "open-creative-guidance", false},
    {MenuCommand::openRecentProject, "open-recent-project", true},
}};

// Linear search over the table. A command not in it yields the first entry, whose action is
// show-about.
const ActionName& actionOf(MenuCommand command) {
    for (const auto& action : actionNames) {
        if (action.command == command) {
            return action;
        }
    }
    return actionNames.front();
}

// The app. prefix addresses the action in the application's action map, as menu items and
// accelerators need.
std::string detailedName(MenuCommand command) {
    return std::string("app.") + actionOf(command).name;
}

constexpr const char* showWindowAction = "show-window";
constexpr const char* hookedKey = "modaro-menu-hooked";
constexpr const char* menuIndexKey = "modaro-menu-index";
constexpr const char* recentKey = "modaro-menu-recent";

// An entry with a command is bound to its action, and its represented object becomes the target.
// That target is a byte array for open-recent-project and a string otherwise, matching the
// parameter type addActions gave the action. An entry without a command gets no action.
GObjectPtr<GMenuItem> menuItem(const MenuEntry& entry) {
    auto item = GObjectPtr<GMenuItem>::adopt(
        g_menu_item_new(literalMenuLabel(entry.title).c_str(), nullptr));
    if (entry.command) {
        GVariant* target = nullptr;
        if (entry.representedObject && carriesBytes(*entry.command)) {
            // Element size 1 and the string's full size keep every byte of the id, embedded NULs
            // included.
            target = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, entry.representedObject->data(),
                                               entry.representedObject->size(), 1);
        } else if (entry.representedObject) {
            target = g_variant_new_string(entry.representedObject->c_str());
        }
        g_menu_item_set_action_and_target_value(item.get(), detailedName(*entry.command).c_str(),
                                                target);
    }
    return item;
}

void appendEntries(GMenu* menu, const std::vector<MenuEntry>& entries) {
    for (const auto& entry : entries) {
        g_menu_append_item(menu, menuItem(entry).get());
    }
}

// The widget or its nearest web view ancestor, if it is inside one.
WebKitWebView* webViewOf(GtkWidget* widget) {
    // A null focus yields null, which standardAction treats as nothing focused.
    if (!widget) {
        return nullptr;
    }
    if (WEBKIT_IS_WEB_VIEW(widget)) {
        return WEBKIT_WEB_VIEW(widget);
    }
    GtkWidget* ancestor = gtk_widget_get_ancestor(widget, WEBKIT_TYPE_WEB_VIEW);
    return ancestor ? WEBKIT_WEB_VIEW(ancestor) : nullptr;
}

// The same edit in two forms: a WebKit editing command for a web view, and a GTK widget action
// name for any other focused widget.
struct EditAction {
    const char* webCommand;
    const char* widgetAction;
};

EditAction editActionOf(MenuCommand command) {
    switch (command) {
    case MenuCommand::cut:
        return {WEBKIT_EDITING_COMMAND_CUT, "clipboard.cut"};
    case MenuCommand::copy:
        return {WEBKIT_EDITING_COMMAND_COPY, "clipboard.copy"};
    case MenuCommand::paste:
        return {WEBKIT_EDITING_COMMAND_PASTE, "clipboard.paste"};
    case MenuCommand::undo:
        return {WEBKIT_EDITING_COMMAND_UNDO, "text.undo"};
    case MenuCommand::redo:
        return {WEBKIT_EDITING_COMMAND_REDO, "text.redo"};
    // Any command outside the five cases above maps to select all.
    default:
        return {WEBKIT_EDITING_COMMAND_SELECT_ALL, "selection.select-all"};
    }
}

} // namespace

Menus::Menus(GtkApplication* application, WindowShell& windows, InfoPanels& panels,
             MenuCommands& commands, const Appearance& look, WindowClosing& closing)
    : application_(application), windows_(windows), panels_(panels), look_(look), closing_(closing),
      commands_(&commands), sharing_(std::make_unique<SharingPopover>()),
      menubar_(GObjectPtr<GMenu>::adopt(g_menu_new())) {
    // The actions are in the application's action map before any menu item refers to them.
    // window-added and window-removed keep the window list and the popover hooks current.
    addActions();
    g_signal_connect(application_, "window-added", G_CALLBACK(onWindowsChanged), this);
    g_signal_connect(application_, "window-removed", G_CALLBACK(onWindowsChanged), this);
    // Filled in place by installMenu, first at launch.
    gtk_application_set_menubar(application_, G_MENU_MODEL(menubar_.get()));
}

// The idle sources and every signal handler carry this as data. Removing them keeps callbacks from
// reaching a destroyed Menus; on each window this covers the title and realize handlers added by
// onWindowsChanged.
Menus::~Menus() {
    if (rehook_) {
        g_source_remove(rehook_);
    }
    if (refocus_) {
        g_source_remove(refocus_);
    }
    g_signal_handlers_disconnect_by_data(application_, this);
    for (GList* node = gtk_application_get_windows(application_); node; node = node->next) {
        g_signal_handlers_disconnect_by_data(node->data, this);
    }
}

// Adds one action per table row, plus show-window. Each row's ActionTarget lives on the heap in
// targets_, so the pointer given to the signal stays valid as the vector grows.
void Menus::addActions() {
    for (const auto& name : actionNames) {
        const GVariantType* parameter = nullptr;
        if (name.takesText) {
            // Recent projects take a bytestring and the toolbox takes a string, matching what
            // menuItem puts in their targets.
            parameter =
                carriesBytes(name.command) ? G_VARIANT_TYPE_BYTESTRING : G_VARIANT_TYPE_STRING;
        }
        auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(name.name, parameter));
        targets_.push_back(std::make_unique<ActionTarget>(ActionTarget{this, name.command}));
        g_signal_connect(action.get(), "activate", G_CALLBACK(onActivate), targets_.back().get());
        g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action.get()));
    }
    // show-window takes an application window's id as uint32, the target fillWindowList gives each
    // of its items.
    auto show = GObjectPtr<GSimpleAction>::adopt(
        g_simple_action_new(showWindowAction, G_VARIANT_TYPE_UINT32));
    g_signal_connect(show.get(), "activate", G_CALLBACK(onShowWindow), this);
    g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(show.get()));
}

void Menus::installMenu() {
    const bool english = look_.english();
    std::vector<Menu> menus = menuBar(english, look_.title());
    Menu recent = recentProjectsMenu(english);
    // When sameMenuShape finds the same layout, only changed texts are swapped in place, and the
    // rest of the model, including an open popover's, stays. shown_ is replaced only after either
    // path, because relabelMenus compares against the previous texts.
    if (menubar_ && !shown_.empty() && sameMenuShape(shown_, menus)) {
        relabelMenus(menus, recent);
    } else {
        buildMenus(menus, recent);
    }
    shown_ = std::move(menus);
    // The recent list is the old language's until the next refresh: its placeholder
    // stands in for it meanwhile.
    replaceRecentProjects(recent.entries);
    // The window items, enabled states and popover hooks then follow the new model.
    fillWindowList();
    validate();
    hookPopovers();
}

// Rebuilds the whole bar. slots_ gets one row per menu and one Slot per entry, in entry order, so
// relabelMenus can index them by menu and entry. Separators and the window list get an empty Slot,
// since nothing there is relabelled. The recent-projects and window-list menus are made once and
// reused, so their contents survive a rebuild.
void Menus::buildMenus(const std::vector<Menu>& menus, const Menu& recent) {
    GMenu* bar = menubar_.get();
    g_menu_remove_all(bar);
    slots_.clear();
    if (!recentProjects_) {
        recentProjects_ = GObjectPtr<GMenu>::adopt(g_menu_new());
    }
    if (!windowList_) {
        windowList_ = GObjectPtr<GMenu>::adopt(g_menu_new());
    }
    for (const auto& menu : menus) {
        auto submenu = GObjectPtr<GMenu>::adopt(g_menu_new());
        auto section = GObjectPtr<GMenu>::adopt(g_menu_new());
        // A section is appended only when it has items, which drops the empty sections left by
        // consecutive separators or a separator at the end. A fresh section then takes the next
        // entries.
        auto closeSection = [&] {
            if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
                g_menu_append_section(submenu.get(), nullptr, G_MENU_MODEL(section.get()));
            }
            section = GObjectPtr<GMenu>::adopt(g_menu_new());
        };
        auto& slots = slots_.emplace_back();
        for (const auto& entry : menu.entries) {
            // The position is taken before the entry is appended, so it is the index the entry's
            // item gets in its section. Example: the third entry after a separator gets position 2
            // in the new section.
            auto here = Slot{section, g_menu_model_get_n_items(G_MENU_MODEL(section.get()))};
            switch (entry.kind) {
            case MenuEntry::Kind::separator:
                slots.emplace_back();
                closeSection();
                break;
            case MenuEntry::Kind::recentProjects:
                slots.push_back(here);
                g_menu_append_submenu(section.get(), literalMenuLabel(recent.title).c_str(),
                                      G_MENU_MODEL(recentProjects_.get()));
                break;
            case MenuEntry::Kind::windowList:
                slots.emplace_back();
                closeSection();
                // The window list is linked in as its own section, so fillWindowList's changes
                // show without a rebuild.
                g_menu_append_section(submenu.get(), nullptr, G_MENU_MODEL(windowList_.get()));
                break;
            case MenuEntry::Kind::command:
                // Accelerators are set per action. An entry with an empty accelerator leaves
                // whatever the action already had.
                if (!entry.accelerator.empty()) {
                    const char* accels[] = {entry.accelerator.c_str(), nullptr};
                    gtk_application_set_accels_for_action(
                        application_, detailedName(*entry.command).c_str(), accels);
                }
                [[fallthrough]];
            case MenuEntry::Kind::placeholder:
                slots.push_back(here);
                g_menu_append_item(section.get(), menuItem(entry).get());
                break;
            }
        }
        closeSection();
        g_menu_append_submenu(bar, literalMenuLabel(menu.title).c_str(),
                              G_MENU_MODEL(submenu.get()));
    }
}

// slots_ and shown_ still describe the previous build, and sameMenuShape has matched menus against
// them, so the indexes line up. A GMenu item cannot be edited, so each changed item is removed and
// a new one is inserted at the same position, which keeps later positions as recorded.
void Menus::relabelMenus(const std::vector<Menu>& menus, const Menu& recent) {
    auto replace = [](GMenu* menu, int position, GMenuItem* item) {
        g_menu_remove(menu, position);
        g_menu_insert_item(menu, position, item);
    };
    GMenu* bar = menubar_.get();
    for (std::size_t index = 0; index < menus.size(); ++index) {
        const Menu& menu = menus[index];
        for (std::size_t at = 0; at < menu.entries.size(); ++at) {
            const MenuEntry& entry = menu.entries[at];
            const auto& slot = slots_[index][at];
            // Entries without a slot, separators and the window list, are skipped, as are entries
            // whose titles did not change.
            if (!slot || entry.title == shown_[index].entries[at].title) {
                continue;
            }
            // The recent-projects item is remade as a submenu link to the same recentProjects_
            // model, so the list itself is untouched.
            if (entry.kind == MenuEntry::Kind::recentProjects) {
                auto item = GObjectPtr<GMenuItem>::adopt(g_menu_item_new_submenu(
                    literalMenuLabel(recent.title).c_str(), G_MENU_MODEL(recentProjects_.get())));
                replace(slot->menu.get(), slot->position, item.get());
            } else {
                replace(slot->menu.get(), slot->position, menuItem(entry).get());
            }
        }
        if (menu.title != shown_[index].title) {
            // The bar's item links to the same submenu model under its new title.
            auto submenu = GObjectPtr<GMenuModel>::adopt(g_menu_model_get_item_link(
                G_MENU_MODEL(bar), static_cast<int>(index), G_MENU_LINK_SUBMENU));
            auto item = GObjectPtr<GMenuItem>::adopt(
                g_menu_item_new_submenu(literalMenuLabel(menu.title).c_str(), submenu.get()));
            replace(bar, static_cast<int>(index), item.get());
        }
    }
}

// Asks MenuCommands for every action's state; a name missing from the map is skipped.
void Menus::validate() {
    for (const auto& name : actionNames) {
        GAction* action = g_action_map_lookup_action(G_ACTION_MAP(application_), name.name);
        if (action) {
            g_simple_action_set_enabled(G_SIMPLE_ACTION(action), commands_->enabled(name.command));
        }
    }
}

void Menus::onActivate(GSimpleAction*, GVariant* parameter, gpointer data) {
    auto* target = static_cast<ActionTarget*>(data);
    std::optional<std::string> represented;
    // The payload is read by its type: a string up to its end, a bytestring by its full size so
    // that NULs stay inside. An action without a parameter passes no represented object.
    if (parameter && g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING)) {
        represented = g_variant_get_string(parameter, nullptr);
    } else if (parameter && g_variant_is_of_type(parameter, G_VARIANT_TYPE_BYTESTRING)) {
        gsize size = 0;
        const void* bytes = g_variant_get_fixed_array(parameter, &size, 1);
        represented = std::string(static_cast<const char*>(bytes), size);
    }
    target->menus->commands_->perform(target->command, represented);
}

void Menus::onShowWindow(GSimpleAction*, GVariant* parameter, gpointer data) {
    auto* self = static_cast<Menus*>(data);
    // The window is looked up by the id in the target. A window closed since the list was built
    // yields null, and nothing happens.
    GtkWindow* window =
        gtk_application_get_window_by_id(self->application_, g_variant_get_uint32(parameter));
    if (window) {
        gtk_window_unminimize(window);
        gtk_window_present(window);
    }
}

void Menus::onWindowsChanged(GtkApplication*, GtkWindow* window, gpointer data) {
    auto* self = static_cast<Menus*>(data);
    // window-added and window-removed both land here, so the title and realize handlers are
    // connected only while the window has none with this data. That keeps them to one each.
    if (!g_signal_handler_find(window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, self)) {
        g_signal_connect_swapped(window, "notify::title", G_CALLBACK(+[](gpointer menus) {
                                     static_cast<Menus*>(menus)->fillWindowList();
                                 }),
                                 self);
        g_signal_connect_swapped(
            window, "realize",
            G_CALLBACK(+[](gpointer menus) { static_cast<Menus*>(menus)->hookPopovers(); }), self);
    }
    self->fillWindowList();
    self->hookPopovers();
    if (GTK_IS_APPLICATION_WINDOW(window)) {
        // Application windows show the menu bar under their title bar; a window made
        // by gtk_application_window_new() starts without it here.
        gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
    }
}

void Menus::fillWindowList() {
    // The constructor's signals can call this before installMenu has made the list.
    if (!windowList_) {
        return;
    }
    g_menu_remove_all(windowList_.get());
    // The application's list begins with the window used last; the menu keeps the
    // order in which they opened.
    std::vector<GtkWindow*> windows;
    for (GList* node = gtk_application_get_windows(application_); node; node = node->next) {
        // Prepending reverses the application's order.
        windows.insert(windows.begin(), GTK_WINDOW(node->data));
    }
    for (GtkWindow* window : windows) {
        // Only application windows have an id to show them by, so other windows stay off the list.
        if (!GTK_IS_APPLICATION_WINDOW(window)) {
            continue;
        }
        const char* title = gtk_window_get_title(window);
        auto item = GObjectPtr<GMenuItem>::adopt(
            g_menu_item_new(literalMenuLabel(title ? title : "").c_str(), nullptr));
        g_menu_item_set_action_and_target_value(
            item.get(), (std::string("app.") + showWindowAction).c_str(),
            g_variant_new_uint32(gtk_application_window_get_id(GTK_APPLICATION_WINDOW(window))));
        g_menu_append_item(windowList_.get(), item.get());
    }
}

void Menus::hookPopovers() {
    // The menubar builds its popovers after the model changes; look once that is done.
    if (rehook_) {
        return;
    }
    rehook_ = g_idle_add_once(
        [](gpointer data) {
            auto* self = static_cast<Menus*>(data);
            // Cleared first, so that a call made during the walk can schedule a fresh pass.
            self->rehook_ = 0;
            for (GList* node = gtk_application_get_windows(self->application_); node;
                 node = node->next) {
                // -1 means not inside any menu, so popovers outside a menu bar are ignored.
                self->hookPopoversOf(GTK_WIDGET(node->data), -1, false);
            }
        },
        this);
}

// Walks the widget tree: the menubar's items are its menus in order; each item's
// popover is that menu, and a popover inside it is a submenu.
void Menus::hookPopoversOf(GtkWidget* widget, int menuIndex, bool insideMenu) {
    if (GTK_IS_POPOVER_MENU_BAR(widget)) {
        // The bar is walked on every pass, but hookedKey lets it get its motion controller only
        // once.
        if (!g_object_get_data(G_OBJECT(widget), hookedKey)) {
            g_object_set_data(G_OBJECT(widget), hookedKey, GINT_TO_POINTER(1));
            // Hovering a title takes the keyboard into the bar as well.
            GtkEventController* motion = gtk_event_controller_motion_new();
            // When the pointer leaves the bar, the keyboard is handed back once no menu is open.
            g_signal_connect_swapped(motion, "leave", G_CALLBACK(+[](gpointer menus) {
                                         static_cast<Menus*>(menus)->returnKeyboardSoon();
                                     }),
                                     this);
            gtk_widget_add_controller(widget, motion);
        }
        // Each direct child of the bar is one menu title, numbered from 0 in bar order.
        int index = 0;
        for (GtkWidget* item = gtk_widget_get_first_child(widget); item;
             item = gtk_widget_get_next_sibling(item)) {
            hookPopoversOf(item, index++, false);
        }
        return;
    }
    // The first popover met under a title is that menu. The flag passed down marks any popover
    // inside it as a submenu.
    if (menuIndex >= 0 && GTK_IS_POPOVER_MENU(widget)) {
        if (!g_object_get_data(G_OBJECT(widget), hookedKey)) {
            g_object_set_data(G_OBJECT(widget), hookedKey, GINT_TO_POINTER(1));
            g_signal_connect(widget, "notify::visible", G_CALLBACK(onPopoverVisible), this);
        }
        // The index is stored plus one, because unset data reads as 0; that 0 then stands for no
        // menu. It is rewritten on every pass, since a rebuild can change which menu a popover
        // holds.
        g_object_set_data(G_OBJECT(widget), menuIndexKey, GINT_TO_POINTER(menuIndex + 1));
        // 1 only for a popover inside a menu; recentProjectsOpen and onPopoverVisible read it.
        g_object_set_data(G_OBJECT(widget), recentKey, GINT_TO_POINTER(insideMenu ? 1 : 0));
        insideMenu = true;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child)) {
        hookPopoversOf(child, menuIndex, insideMenu);
    }
}

void Menus::onPopoverVisible(GObject* popover, GParamSpec*, gpointer data) {
    auto* self = static_cast<Menus*>(data);
    // A hidden popover hands the keyboard back; a shown one is validated and reported below.
    if (!gtk_widget_get_visible(GTK_WIDGET(popover))) {
        self->returnKeyboardSoon();
        return;
    }
    // Subtracting 1 turns an unmarked popover's 0 into -1. That, like an index past the current
    // menus, is rejected below.
    auto index = GPOINTER_TO_INT(g_object_get_data(popover, menuIndexKey)) - 1;
    bool recent = GPOINTER_TO_INT(g_object_get_data(popover, recentKey)) != 0;
    if (index < 0 || static_cast<std::size_t>(index) >= self->shown_.size()) {
        return;
    }
    // What each menu needs before it shows: the enabled states of now.
    self->validate();
    // Only File holds a submenu, so a popover inside a menu is Recent Projects.
    self->commands_->menuWillOpen(recent, recent ? std::string() : self->shown_[index].title);
    // A submenu popover may be new since the last look.
    self->hookPopovers();
}

namespace {

// Depth-first search that answers the first menu bar found.
GtkWidget* menuBarOf(GtkWidget* widget) {
    if (!widget) {
        return nullptr;
    }
    if (GTK_IS_POPOVER_MENU_BAR(widget)) {
        return widget;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* bar = menuBarOf(child)) {
            return bar;
        }
    }
    return nullptr;
}

// Whether one of the bar's menus is on screen: each title holds its menu's popover.
bool menuOpen(GtkWidget* bar) {
    for (GtkWidget* title = gtk_widget_get_first_child(bar); title;
         title = gtk_widget_get_next_sibling(title)) {
        for (GtkWidget* child = gtk_widget_get_first_child(title); child;
             child = gtk_widget_get_next_sibling(child)) {
            if (GTK_IS_POPOVER(child) && gtk_widget_get_visible(child)) {
                return true;
            }
        }
    }
    return false;
}

// The first web view in depth-first order.
WebKitWebView* webViewIn(GtkWidget* widget) {
    if (WEBKIT_IS_WEB_VIEW(widget)) {
        return WEBKIT_WEB_VIEW(widget);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (WebKitWebView* view = webViewIn(child)) {
            return view;
        }
    }
    return nullptr;
}

} // namespace

void Menus::returnKeyboardSoon() {
    // Once GTK has finished closing the menu, which puts the keyboard on its title.
    // The same moment lets a recent list held while the submenu was open show.
    if (refocus_) {
        // At most one pending pass, as in hookPopovers.
        return;
    }
    refocus_ = g_idle_add_once(
        [](gpointer data) {
            auto* self = static_cast<Menus*>(data);
            self->refocus_ = 0;
            // A list that came while the submenu was open shows once it has closed.
            if (self->heldRecentProjects_ && !self->recentProjectsOpen()) {
                // Moved out first, because replaceRecentProjects resets heldRecentProjects_.
                auto held = std::move(*self->heldRecentProjects_);
                self->replaceRecentProjects(held);
            }
            for (GList* node = gtk_application_get_windows(self->application_); node;
                 node = node->next) {
                returnKeyboardToPage(GTK_WINDOW(node->data));
            }
        },
        this);
}

// A title that keeps the keyboard after its menu has closed stays highlighted, and the
// arrow keys meant for the page move along the bar instead: the page gets it back.
void Menus::returnKeyboardToPage(GtkWindow* window) {
    GtkWidget* bar = menuBarOf(GTK_WIDGET(window));
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    // Acts only when the focus sits inside the menu bar and no menu is open; otherwise the
    // keyboard stays where it is.
    if (!bar || !focus || !gtk_widget_is_ancestor(focus, bar) || menuOpen(bar)) {
        return;
    }
    // The window's first web view gets the focus; in a window without one, the focus is cleared
    // instead.
    if (WebKitWebView* view = webViewIn(GTK_WIDGET(window))) {
        gtk_widget_grab_focus(GTK_WIDGET(view));
    } else {
        gtk_root_set_focus(GTK_ROOT(window), nullptr);
    }
}

// The first active window in the application's list, or null when none is active.
GtkWindow* Menus::keyWindow() const {
    for (GList* node = gtk_application_get_windows(application_); node; node = node->next) {
        if (gtk_window_is_active(GTK_WINDOW(node->data))) {
            return GTK_WINDOW(node->data);
        }
    }
    return nullptr;
}

bool Menus::hasMainWindow() const {
    return windows_.mainWindow() != nullptr;
}

void Menus::presentMainWindow() {
    if (windows_.mainWindow()) {
        windows_.presentMainWindow();
    }
}

bool Menus::hasWorkbenchPage() const {
    ScriptBridge* bridge = windows_.scriptBridge();
    // A bridge without a view means no page is there.
    return bridge && bridge->view();
}

bool Menus::workbenchWindowIsKey() const {
    GtkWindow* window = windows_.mainWindow();
    return window && gtk_window_is_active(window);
}

void Menus::evaluateInPage(const std::string& script, PageResult done) {
    ScriptBridge* bridge = windows_.scriptBridge();
    // Without a bridge, done still runs, with no result, so the caller hears back.
    if (!bridge) {
        done(std::nullopt);
        return;
    }
    bridge->evaluate(script, std::move(done));
}

// Rings on the active window, else the workbench window. An unrealised window cannot ring, so the
// display beeps instead.
void Menus::beep() {
    GtkWindow* window = keyWindow();
    if (!window) {
        window = windows_.mainWindow();
    }
    if (window && gtk_widget_get_realized(GTK_WIDGET(window))) {
        gtk_widget_error_bell(GTK_WIDGET(window));
    } else if (GdkDisplay* display = gdk_display_get_default()) {
        gdk_display_beep(display);
    }
}

void Menus::openInBrowser(const std::string& url) {
    openUrl(url);
}

// Quit, close window and minimize act on windows; every other command is treated as an edit on the
// active window's focus.
void Menus::standardAction(MenuCommand command) {
    GtkWindow* window = keyWindow();
    switch (command) {
    case MenuCommand::quit:
        // The page is asked first; its answer quits or keeps the application running.
        closing_.applicationShouldTerminate();
        return;
    case MenuCommand::closeWindow:
        if (window) {
            gtk_window_close(window);
        }
        return;
    case MenuCommand::minimize:
        if (window) {
            gtk_window_minimize(window);
        }
        return;
    default:
        break;
    }
    if (!window) {
        return;
    }
    // Edit commands go first to a web view holding the focus, then to a focused widget that has
    // the GTK action, then, in the workbench window only, to its page's view. Example: copy with a
    // text entry focused in a panel runs clipboard.copy there; with nothing focused in the
    // workbench window, the page's view gets copy.
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    EditAction edit = editActionOf(command);
    WebKitWebView* view = webViewOf(focus);
    if (!focus && window == windows_.mainWindow()) {
        // Nothing focused yet in the workbench window: its page is what it shows.
        ScriptBridge* bridge = windows_.scriptBridge();
        view = bridge ? bridge->view() : nullptr;
    }
    // gtk_widget_activate_action looks for the action from the focus upward and reports whether it
    // found one, so a widget without it falls through.
    if (!view && focus && gtk_widget_activate_action(focus, edit.widgetAction, nullptr)) {
        return;
    }
    if (!view && window == windows_.mainWindow()) {
        // The focus is on a widget without the action (the menu bar, after a menu was
        // used): in the workbench window the page is what the command is for.
        ScriptBridge* bridge = windows_.scriptBridge();
        view = bridge ? bridge->view() : nullptr;
    }
    if (view) {
        webkit_web_view_execute_editing_command(view, edit.webCommand);
    }
}

// Undo or redo in the workbench window, whichever window is active. A focused web view gets the
// editing command and any other focused widget gets the text action; with nothing focused, nothing
// happens.
void Menus::workbenchUndo(bool redo) {
    GtkWindow* window = windows_.mainWindow();
    if (!window) {
        return;
    }
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    EditAction edit = editActionOf(redo ? MenuCommand::redo : MenuCommand::undo);
    if (WebKitWebView* view = webViewOf(focus)) {
        webkit_web_view_execute_editing_command(view, edit.webCommand);
    } else if (focus) {
        gtk_widget_activate_action(focus, edit.widgetAction, nullptr);
    }
}

void Menus::showRecentProjects(const std::vector<MenuEntry>& entries) {
    // recentListLanding decides from whether the submenu is open and what it shows now. keep drops
    // any held list; hold stores this one for returnKeyboardSoon to apply once the submenu closes;
    // show replaces the list at once.
    switch (recentListLanding(recentProjectsOpen(), shownRecentProjects_, entries)) {
    case RecentListLanding::keep:
        heldRecentProjects_.reset();
        return;
    case RecentListLanding::hold:
        heldRecentProjects_ = entries;
        return;
    case RecentListLanding::show:
        replaceRecentProjects(entries);
        return;
    }
}

void Menus::replaceRecentProjects(const std::vector<MenuEntry>& entries) {
    // A held list is always cleared first, since this one supersedes it.
    heldRecentProjects_.reset();
    // Before buildMenus has made the submenu there is nothing to fill, and shownRecentProjects_
    // stays as it was.
    if (!recentProjects_) {
        return;
    }
    // Records what the menu shows, for the next recentListLanding.
    shownRecentProjects_ = entries;
    g_menu_remove_all(recentProjects_.get());
    appendEntries(recentProjects_.get(), entries);
}

bool Menus::recentProjectsOpen() const {
    // The submenu's popover carries its mark from hooking; only a mapped one is on
    // screen, whatever its visible flag says.
    std::function<bool(GtkWidget*)> shownIn = [&](GtkWidget* widget) {
        if (GTK_IS_POPOVER_MENU(widget) && g_object_get_data(G_OBJECT(widget), recentKey) &&
            gtk_widget_get_mapped(widget)) {
            return true;
        }
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
             child = gtk_widget_get_next_sibling(child)) {
            if (shownIn(child)) {
                return true;
            }
        }
        return false;
    };
    for (GList* node = gtk_application_get_windows(application_); node; node = node->next) {
        if (shownIn(GTK_WIDGET(node->data))) {
            return true;
        }
    }
    return false;
}

// Turns the HTTP client's answer into a body or nothing; an error status still counts as an
// answer.
void Menus::fetch(const std::string& url, double timeoutSeconds,
                  std::function<void(std::optional<std::string>)> done) {
    http_.get(url, timeoutSeconds,
              [done = std::move(done)](std::optional<int> status, std::string body) {
                  // Any status with a body is an answer; no status means none came.
                  done(status ? std::optional(std::move(body)) : std::nullopt);
              });
}

bool Menus::isFolder(const std::string& path) const {
    // True only for an existing directory; g_file_test follows symbolic links.
    return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

std::optional<ViewBounds> Menus::workbenchViewBounds() const {
    ScriptBridge* bridge = windows_.scriptBridge();
    WebKitWebView* view = bridge ? bridge->view() : nullptr;
    if (!view || !gtk_widget_get_mapped(GTK_WIDGET(view))) {
        return std::nullopt;
    }
    // The bounds are in the view's own coordinates, so the origin is 0,0. An unmapped view yields
    // none instead.
    return ViewBounds{0, 0, static_cast<double>(gtk_widget_get_width(GTK_WIDGET(view))),
                      static_cast<double>(gtk_widget_get_height(GTK_WIDGET(view))), true};
}

void Menus::showSharingPicker(const std::string& path, const ShareAnchor& anchor) {
    ScriptBridge* bridge = windows_.scriptBridge();
    // The picker is anchored to the page's view; with no page loaded, nothing shows.
    if (bridge && bridge->view()) {
        sharing_->show(GTK_WIDGET(bridge->view()), path, anchor, look_.english());
    }
}

void Menus::dropSharingPicker() {
    // Closes the picker if it is open.
    if (sharing_) {
        sharing_->close();
    }
}

void Menus::showAbout() {
    panels_.showAbout();
}

void Menus::showReleaseNotes() {
    panels_.showReleaseNotes();
}

} // namespace modaro::launcher

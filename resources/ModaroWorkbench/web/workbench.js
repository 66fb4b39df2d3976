// The sample workbench page: a projects list, a status line, a few buttons
// that use the native bridge, and every page hook the launcher calls.
(() => {
    "use strict";

    const sample = window.modaroSample;
    const root = document.documentElement;
    const statusLine = document.getElementById("status");
    const projectList = document.getElementById("projects");

    const english = () => root.lang === "en";
    const say = (zh, en) => {
        statusLine.textContent = english() ? en : zh;
    };

    const projectCommands = ["new", "open", "rename", "close", "share", "recent"];
    const tools = ["tool-cutout", "image-conversion", "tool-pdf"];
    const categories = ["look", "makeup", "mixed"];

    sample.defineHook("modaroNativeProjectAction", (command, id) => {
        if (!projectCommands.includes(command)) {
            return false;
        }
        say("项目操作：" + command + (id ? " " + id : ""), "Project action: " + command + (id ? " " + id : ""));
        return true;
    });
    sample.defineHook("modaroShowShortcuts", () => {
        say("快捷键一览", "Keyboard shortcuts");
        return true;
    });
    sample.defineHook("modaroShowAppPreferences", () => {
        document.getElementById("appearance").focus();
        say("偏好设置", "Preferences");
        return true;
    });
    sample.defineHook("modaroCheckForUpdates", () => {
        say("已是最新版本", "You are up to date");
        return true;
    });
    sample.defineHook("modaroShowFirstUse", () => {
        say("欢迎使用衣境", "Welcome to Modaro");
        return true;
    });
    sample.defineHook("modaroShowToolbox", (tool) => {
        if (!tools.includes(tool)) {
            return false;
        }
        say("工具箱：" + tool, "Toolbox: " + tool);
        return true;
    });
    sample.defineHook("modaroHistoryCommand", (word) => {
        if (word !== "undo" && word !== "redo") {
            return false;
        }
        say(word === "undo" ? "已撤销" : "已重做", word === "undo" ? "Undone" : "Redone");
        return true;
    });
    sample.defineHook("modaroPhotoClipboard", (word) => {
        if (word !== "copy" && word !== "paste") {
            return false;
        }
        say(word === "copy" ? "已复制照片" : "已粘贴照片", word === "copy" ? "Photos copied" : "Photos pasted");
        return true;
    });
    sample.defineHook("modaroSelectAll", () => {
        say("已全选", "All selected");
        return true;
    });
    // The sample has no import screen that could take a card right now.
    sample.defineHook("modaroCanImportCard", () => false);
    sample.defineHook("modaroSetSystemAppearance", (value) => {
        sample.setSystemAppearance(value);
        return undefined;
    });
    sample.defineHook("modaroImportLocalSelection", (paths, category) => {
        const count = Array.isArray(paths) ? paths.length : 0;
        if (!categories.includes(category)) {
            say("未知的导入类别", "Unknown import category");
        } else {
            say("正在导入 " + count + " 项", "Importing " + count + " items");
        }
        return Promise.resolve(true);
    });
    sample.defineHook("modaroPrepareToClose", () => true);

    const showProjects = (projects) => {
        projectList.replaceChildren();
        for (const project of projects) {
            const item = document.createElement("li");
            const name = document.createElement("span");
            name.className = "name";
            name.textContent = String(project.name);
            const id = document.createElement("span");
            id.className = "id";
            id.textContent = String(project.id);
            item.append(name, id);
            projectList.append(item);
        }
        if (projects.length === 0) {
            const item = document.createElement("li");
            item.className = "empty";
            item.textContent = english() ? "No projects" : "暂无项目";
            projectList.append(item);
        }
    };

    const loadProjects = async () => {
        try {
            const reply = await fetch("/api/projects", { cache: "no-store" });
            const body = await reply.json();
            showProjects(Array.isArray(body?.projects) ? body.projects : []);
        } catch (error) {
            showProjects([]);
        }
    };

    const firstProjectId = () => projectList.querySelector(".id")?.textContent || "";

    const buttons = {
        "import-photos": () =>
            sample.post("modaroPickImportPhotos", { category: "look", page: "intake", project: firstProjectId() }, null),
        "import-folders": () =>
            sample.post("modaroPickImportFolders", { category: "mixed", page: "intake", project: firstProjectId() }, null),
        "choose-folder": () => sample.post("modaroChooseProjectFolder", { purpose: "save-project" }, null),
        "card-ready": () => sample.post("modaroCardReady", null, null),
    };
    for (const [id, action] of Object.entries(buttons)) {
        document.getElementById(id).addEventListener("click", action);
    }

    const appearance = document.getElementById("appearance");
    const language = document.getElementById("language");
    appearance.value = root.dataset.appearancePreference;
    language.value = root.lang;
    appearance.addEventListener("change", () => sample.setPreferences({ theme: appearance.value }, null));
    language.addEventListener("change", () => sample.setPreferences({ language: language.value }, null));
    // Tests change the preferences behind the controls' back.
    new MutationObserver(() => {
        appearance.value = root.dataset.appearancePreference || "";
        language.value = root.lang;
    }).observe(root, { attributes: true, attributeFilter: ["data-appearance-preference", "lang"] });

    loadProjects();
})();

// Shared by the sample pages. When the service was started for a test, it records
// what the page sees at the service's test-only endpoints, answers page hooks the
// way the test has steered them, and runs the commands the test queues; otherwise
// those endpoints do not exist and the page simply works. Every use of the native
// bridge is guarded: the pages also run in a plain browser, where window.webkit
// does not exist.
(() => {
    "use strict";

    const root = document.documentElement;
    const pageName = new URLSearchParams(location.search).get("as") || root.dataset.samplePage || "main";
    const pollMilliseconds = 200;
    // Until the service says otherwise (404: not started for a test).
    let testing = true;

    const AsyncFunction = Object.getPrototypeOf(async () => {}).constructor;
    const errorText = (error) => (error instanceof Error ? error.message : String(error));

    // What survives the trip to the service as JSON (undefined becomes null).
    const jsonSafe = (value) => {
        try {
            const text = JSON.stringify(value);
            return text === undefined ? null : JSON.parse(text);
        } catch (error) {
            return String(value);
        }
    };

    const sendJson = (path, value) =>
        fetch(path, {
            method: "POST",
            headers: { "Content-Type": "application/json" },
            body: JSON.stringify(value),
            cache: "no-store",
        });

    const sendJsonNow = (path, value) => {
        const request = new XMLHttpRequest();
        request.open("POST", path, false);
        request.setRequestHeader("Content-Type", "application/json");
        request.send(JSON.stringify(value));
        return request;
    };

    const record = (value) => (testing ? sendJson("/__test/record", value).catch(() => {}) : Promise.resolve());

    // Before a navigation or reload the asynchronous request could be cut off.
    const recordNow = (value) => {
        if (!testing) {
            return;
        }
        try {
            sendJsonNow("/__test/record", value);
        } catch (error) {
            record(value);
        }
    };

    // Native callers evaluate most hooks as plain expressions and read the
    // value at once, so the steered answer is fetched synchronously.
    const steering = (name, args) => {
        if (!testing) {
            return {};
        }
        try {
            const reply = sendJsonNow("/__test/hook", { name, args: jsonSafe(args) });
            if (reply.status === 200) {
                return JSON.parse(reply.responseText) || {};
            }
        } catch (error) {
            record({ event: "hook", name, args: jsonSafe(args), note: "not steered: " + errorText(error) });
        }
        return {};
    };

    // act(...args) does what the page does for the hook and returns its usual
    // answer; a steered "result" replaces that answer, "throw" makes the hook
    // throw (or reject), "async" answers through a promise after "delay_ms".
    const defineHook = (name, act) => {
        window[name] = function (...args) {
            const steer = steering(name, args);
            const answer = () => {
                if (typeof steer.throw === "string") {
                    throw new Error(steer.throw);
                }
                const value = act(...args);
                return Object.prototype.hasOwnProperty.call(steer, "result") ? steer.result : value;
            };
            if (steer.async !== true) {
                return answer();
            }
            return new Promise((resolve, reject) => {
                setTimeout(() => {
                    try {
                        resolve(answer());
                    } catch (error) {
                        reject(error);
                    }
                }, Number(steer.delay_ms) || 0);
            });
        };
    };

    // Posts one message and records its outcome; the caller does not wait, as
    // a reply may only come when a native dialog closes.
    const post = (name, body, command) => {
        let pending;
        try {
            const handler = window.webkit.messageHandlers[name];
            if (!handler) {
                throw new Error("no message handler named " + name);
            }
            pending = handler.postMessage(body);
        } catch (error) {
            record({ event: "post-threw", name, error: errorText(error), command });
            return Promise.resolve();
        }
        return Promise.resolve(pending).then(
            (value) => record({ event: "reply", name, value: jsonSafe(value), command }),
            (error) => record({ event: "rejected", name, error: errorText(error), command }),
        );
    };

    const preferences = () => ({
        theme: root.dataset.appearancePreference || "",
        language: root.lang || "",
    });

    // Same rule as the launcher's own observer: nothing is said while the
    // appearance attribute is empty.
    const postPreferences = (command) => {
        const current = preferences();
        const handler = window.webkit?.messageHandlers?.modaroPreferencesChanged;
        const posted = Boolean(handler) && current.theme !== "";
        if (posted) {
            try {
                Promise.resolve(handler.postMessage(current)).catch(() => {});
            } catch (error) {
                record({ event: "post-threw", name: "modaroPreferencesChanged", error: errorText(error), command });
                return;
            }
        }
        record({ event: "preferences", theme: current.theme, language: current.language, posted, command });
    };

    const setPreferences = (wanted, command) => {
        if (wanted && typeof wanted.theme === "string") {
            root.dataset.appearancePreference = wanted.theme;
        }
        if (wanted && typeof wanted.language === "string") {
            root.lang = wanted.language;
        }
        postPreferences(command);
    };

    const setSystemAppearance = (value) => {
        if (value === "dark" || value === "light") {
            root.dataset.systemAppearance = value;
        }
    };

    const initialSystemAppearance = () => {
        const given = window.modaroInitialSystemAppearance;
        if (given === "dark" || given === "light") {
            return given;
        }
        return window.matchMedia?.("(prefers-color-scheme: dark)").matches ? "dark" : "light";
    };

    const clickLink = (href, target) => {
        const link = document.createElement("a");
        link.href = href;
        if (target) {
            link.target = target;
        }
        link.textContent = href;
        link.hidden = true;
        document.body.appendChild(link);
        link.click();
        link.remove();
    };

    const commands = {
        post: (c) => {
            post(c.post, c.body === undefined ? null : c.body, c.id);
        },
        "set-preferences": (c) => setPreferences(c["set-preferences"], c.id),
        open: (c) => {
            let opened = null;
            try {
                opened = window.open(c.open, c.name || "_blank");
            } catch (error) {
                record({ event: "open-threw", url: c.open, error: errorText(error), command: c.id });
                return;
            }
            record({ event: "opened", url: c.open, window: Boolean(opened), command: c.id });
        },
        navigate: (c) => {
            recordNow({ event: "navigating", url: c.navigate, command: c.id });
            location.assign(c.navigate);
        },
        reload: (c) => {
            recordNow({ event: "reloading", command: c.id });
            location.reload();
        },
        "click-link": (c) => {
            const link = c["click-link"] || {};
            recordNow({ event: "clicking", href: link.href, target: link.target || null, command: c.id });
            clickLink(link.href, link.target);
        },
        "add-frame": (c) => {
            const frame = document.createElement("iframe");
            frame.src = c["add-frame"];
            frame.className = "sample-frame";
            document.body.appendChild(frame);
            record({ event: "frame-added", url: c["add-frame"], command: c.id });
        },
        "remove-hook": (c) => {
            delete window[c["remove-hook"]];
            record({ event: "hook-removed", name: c["remove-hook"], present: c["remove-hook"] in window, command: c.id });
        },
        // Runs a test's script as the page's own (to try what a page script could do).
        evaluate: (c) => {
            Promise.resolve()
                .then(() => new AsyncFunction(String(c.evaluate))())
                .then(
                    (value) => record({ event: "evaluated", value: jsonSafe(value), command: c.id }),
                    (error) => record({ event: "evaluate-threw", error: errorText(error), command: c.id }),
                );
        },
        confirm: (c) => {
            record({ event: "confirmed", value: window.confirm(String(c.confirm)), command: c.id });
        },
    };

    const runCommand = (command) => {
        const kind = Object.keys(commands).find((name) => Object.prototype.hasOwnProperty.call(command, name));
        if (!kind) {
            record({ event: "unknown-command", keys: Object.keys(command), command: command.id });
            return;
        }
        try {
            commands[kind](command);
        } catch (error) {
            record({ event: "command-threw", kind, error: errorText(error), command: command.id });
        }
    };

    const poll = async () => {
        let ran = false;
        try {
            const reply = await sendJson("/__test/next-command", { page: pageName });
            if (reply.status === 404) {
                testing = false;
                return;
            }
            if (reply.ok) {
                const { command } = await reply.json();
                if (command) {
                    runCommand(command);
                    ran = true;
                }
            }
        } catch (error) {
            // The service may be restarting; keep polling.
        }
        setTimeout(poll, ran ? 0 : pollMilliseconds);
    };

    setSystemAppearance(initialSystemAppearance());

    window.modaroSample = { record, recordNow, defineHook, post, postPreferences, setPreferences, setSystemAppearance, pageName };

    const start = () => {
        record({ event: "loaded", page: pageName, href: location.href, ua: navigator.userAgent });
        // Only a page that keeps preferences (the workbench page) reports them.
        if (root.hasAttribute("data-appearance-preference")) {
            postPreferences(null);
        }
        poll();
    };
    if (document.readyState === "loading") {
        document.addEventListener("DOMContentLoaded", start);
    } else {
        start();
    }
})();

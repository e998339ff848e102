// Drives the feedback page in headless chromium as a user would: types a
// comment and presses "Send report", then reports what the page shows.
//
//   node feedback_page_driver.js <page.html> <web-libraries folder> [tampered]
//
// The page's CDN files are answered from the npm copies of the same versions
// in the libraries folder, so the browser checks the page's integrity hashes
// against the real files; with "tampered" one byte of the script library is
// changed, which the browser must refuse. Prints one JSON object.

const path = require("path");
const fs = require("fs");
const { chromium } = require(path.join(process.argv[3], "node_modules", "playwright-core"));

function findChromium() {
    if (process.env.VANTOR_CHROMIUM)
        return process.env.VANTOR_CHROMIUM;
    for (const dir of (process.env.PATH || "").split(":"))
        for (const name of ["chromium", "chromium-browser", "google-chrome"])
            if (fs.existsSync(path.join(dir, name)))
                return path.join(dir, name);
    throw new Error("no chromium on PATH; set VANTOR_CHROMIUM");
}

const contentTypes = { ".css": "text/css", ".js": "application/javascript" };

async function main() {
    const [pagePath, libraries, variant] = process.argv.slice(2);
    const browser = await chromium.launch({
        executablePath: findChromium(),
        args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync"],
    });

    const consoleErrors = [];
    const served = [];

    try {
        const page = await browser.newPage();
        page.on("console", (message) => { if (message.type() === "error") consoleErrors.push(message.text()); });

        await page.route("https://cdn.jsdelivr.net/npm/**", (route) => {
            const match = new URL(route.request().url()).pathname.match(/^\/npm\/([^@/]+)@[^/]+\/(.*)$/);
            if (!match)
                return route.abort();
            let body = fs.readFileSync(path.join(libraries, "node_modules", match[1], match[2]));
            if (variant === "tampered" && match[2].endsWith(".js")) {
                body = Buffer.from(body);
                body[body.length - 2] ^= 1;
            }
            served.push(match[1] + "/" + match[2]);
            return route.fulfill({ body, headers: { "Access-Control-Allow-Origin": "*",
                                                    "Content-Type": contentTypes[path.extname(match[2])] || "text/plain" } });
        });

        await page.goto("file://" + path.resolve(pagePath), { waitUntil: "load" });
        const result = { served, scriptLoaded: await page.evaluate(() => typeof window.jQuery === "function") };
        result.styled = await page.evaluate(() => getComputedStyle(document.querySelector("#message")).display === "none");

        if (result.scriptLoaded) {
            await page.fill("#comments", "It crashed when I turned the REVERB knob.");
            await page.click("#send");
            await page.waitForFunction(() => !document.querySelector("#message").classList.contains("d-none")
                                             && document.querySelector("#spinner").classList.contains("d-none"),
                                       null, { timeout: 15000 });
            Object.assign(result, await page.evaluate(() => ({
                message: document.querySelector("#message").textContent,
                messageClass: document.querySelector("#message").className,
                fieldClasses: ["name", "email", "comments"].map((id) => document.getElementById(id).className),
                emailError: document.querySelector("#email-error").textContent,
                location: window.location.href,
            })));
        }

        result.consoleErrors = consoleErrors;
        console.log(JSON.stringify(result));
    } finally {
        await browser.close();
    }
}

main().catch((error) => { console.error(error); process.exit(1); });

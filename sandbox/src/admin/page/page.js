// The operator page: reads the sandbox's state through the admin API every
// second and sends the forms to it. The token comes from the address's
// fragment (#token=...) or the form, and stays in this tab's session storage.
"use strict";

const api = "/_sandbox/api/";
let token = "";
let accounts = [];
// The account whose settings the settings form shows.
let settingsShownFor = null;

function el(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined && text !== null) node.textContent = String(text);
  if (className) node.className = className;
  return node;
}

// A cell of text a person wrote: its direction follows its own letters, so
// Persian reads right to left beside English left to right.
function textCell(text) {
  const cell = el("td", undefined, "text");
  const span = el("span", text);
  span.dir = "auto";
  cell.append(span);
  return cell;
}

function showStatus(text, isError) {
  const status = document.getElementById("status");
  status.textContent = text;
  status.classList.toggle("error", Boolean(isError));
}

async function call(path, body) {
  const options = { headers: { Authorization: "Bearer " + token }, cache: "no-store" };
  if (body !== undefined) {
    options.method = "POST";
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  const response = await fetch(api + path, options);
  const data = await response.json().catch(() => ({}));
  if (response.status === 401) {
    sessionStorage.removeItem("tavrikSandboxToken");
    showLogin();
  }
  if (!response.ok) throw new Error(data.error || "HTTP " + response.status);
  return data;
}

// Each cell carries its column's heading, which a phone's narrow layout
// shows beside the value instead of the table's head.
function fillRows(tableId, rows) {
  const table = document.getElementById(tableId);
  const headings = [...table.tHead.rows[0].cells].map((th) => th.textContent);
  for (const row of rows) [...row.cells].forEach((cell, i) => { cell.dataset.label = headings[i]; });
  table.tBodies[0].replaceChildren(...rows);
}

function renderAccounts() {
  fillRows("accounts", accounts.map((a) => {
    const row = el("tr");
    row.dataset.username = a.username;
    const settings = [];
    if (a.panelBlocked) settings.push("panel blocked");
    if (a.siteUpdating) settings.push("site updating");
    if (a.forbiddenHours) settings.push("forbidden hours " + a.forbiddenHours);
    if (a.disabledSenderNumbers.length) settings.push("disabled " + a.disabledSenderNumbers.join(", "));
    row.append(el("td", a.username), el("td", a.credit, "number credit"), el("td", a.discountCredit, "number"),
      el("td", a.panelExpireDate, "number"), el("td", a.senderNumbers.join(", ")),
      el("td", settings.join("; ") || "none"));
    return row;
  }));
  for (const select of document.querySelectorAll(".account-choice")) {
    const chosen = select.value;
    select.replaceChildren(...accounts.map((a) => {
      const option = el("option", a.username);
      option.value = a.username;
      return option;
    }));
    if (accounts.some((a) => a.username === chosen)) select.value = chosen;
  }
  const settingsAccount = document.getElementById("settings-account").value;
  if (settingsAccount !== settingsShownFor) settingsOf(settingsAccount);
}

function renderSent(sent) {
  fillRows("sent", sent.map((m) => {
    const row = el("tr");
    row.dataset.tavId = m.tavId;
    row.append(el("td", m.tavId, "number"), el("td", m.owner), el("td", m.recipient, "number"), textCell(m.text),
      el("td", m.parts, "number"), el("td", m.charge, "number"), el("td", m.sendAt, "number"),
      el("td", m.state, "state " + m.state));
    return row;
  }));
}

function renderInbox(inbox) {
  fillRows("inbox", inbox.map((m) => {
    const row = el("tr");
    row.dataset.id = m.id;
    row.append(el("td", m.id, "number"), el("td", m.senderNumber, "number"), el("td", m.receiveNumber, "number"),
      textCell(m.message), el("td", m.receiveDate, "number"), el("td", m.visited ? "yes" : "no"));
    return row;
  }));
}

async function refresh() {
  if (!token) return;
  try {
    accounts = (await call("accounts")).accounts;
    renderAccounts();
    renderSent((await call("sent")).sent);
    const owner = document.getElementById("inbox-account").value;
    if (owner) renderInbox((await call("accounts/" + encodeURIComponent(owner) + "/inbox")).inbox);
    showStatus("Up to date at " + new Date().toLocaleTimeString());
  } catch (error) {
    showStatus(error.message, true);
  }
}

function accountPath(form, what) {
  return "accounts/" + encodeURIComponent(form.elements.account.value) + "/" + what;
}

function onSubmit(id, send) {
  document.getElementById(id).addEventListener("submit", async (event) => {
    event.preventDefault();
    try {
      await send(event.target);
      await refresh();
      showStatus("Done.");
    } catch (error) {
      showStatus(error.message, true);
    }
  });
}

function showLogin() {
  document.getElementById("main").hidden = true;
  document.getElementById("login").hidden = false;
  showStatus("The admin token is needed.", true);
}

function start(newToken) {
  token = newToken;
  sessionStorage.setItem("tavrikSandboxToken", token);
  document.getElementById("login").hidden = true;
  document.getElementById("main").hidden = false;
  refresh();
}

function settingsOf(username) {
  const a = accounts.find((x) => x.username === username);
  if (a) showSettings(a);
}

function showSettings(a) {
  settingsShownFor = a.username;
  document.getElementById("settings-panel-blocked").checked = a.panelBlocked;
  document.getElementById("settings-site-updating").checked = a.siteUpdating;
  document.getElementById("settings-forbidden-hours").value = a.forbiddenHours || "";
  document.getElementById("settings-disabled").value = a.disabledSenderNumbers.join(", ");
}

document.addEventListener("DOMContentLoaded", () => {
  onSubmit("incoming-form", (form) => call(accountPath(form, "inbox"), {
    senderNumber: form.elements.senderNumber.value.trim(),
    message: form.elements.message.value,
  }).then(() => { form.elements.message.value = ""; }));
  onSubmit("credit-form", (form) => call(accountPath(form, "credit"), {
    [form.elements.how.value]: Number(form.elements.amount.value),
  }));
  onSubmit("settings-form", (form) => call(accountPath(form, "settings"), {
    panelBlocked: form.elements.panelBlocked.checked,
    siteUpdating: form.elements.siteUpdating.checked,
    forbiddenHours: form.elements.forbiddenHours.value.trim(),
    disabledSenderNumbers: form.elements.disabledSenderNumbers.value,
  }).then(showSettings));
  document.getElementById("settings-account").addEventListener("change", (e) => settingsOf(e.target.value));
  document.getElementById("inbox-account").addEventListener("change", refresh);
  document.getElementById("token-form").addEventListener("submit", (event) => {
    event.preventDefault();
    start(document.getElementById("token").value.trim());
  });

  const fromAddress = new URLSearchParams(location.hash.slice(1)).get("token");
  if (fromAddress) history.replaceState(null, "", location.pathname);
  const kept = fromAddress || sessionStorage.getItem("tavrikSandboxToken");
  if (kept) start(kept); else showLogin();
  setInterval(refresh, 1000);
});

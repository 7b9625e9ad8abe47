// The operator page: asks the admin API every second whether anything
// changed (a change tag, answered 304 while nothing moved) and then updates
// the rows it shows in place, so that a selection, an open detail view, a
// message and a half-filled form all survive. The token comes from the
// address's fragment (#token=...) or the form and is kept in this script's
// memory only: never in the address, never in storage.
"use strict";

const api = "/_sandbox/api/";
const states = ["NotFound", "DoNotSend", "InQueue", "Sent", "InsufficientCredit", "Block",
  "NotDeliverdSmsAdvertisingBlock", "NotDeliverdBlackList", "NotDeliverdDelay", "NotDeliverdCanceled",
  "NotDeliverdNoViber", "NotDeliverdFiltering", "WaitingForRecheckInOprator", "OpratorFault", "NotDeliveredBlocked",
  "SendedButStatusNotUpdated", "NotDeliveredDuplicate", "NotDeliveredBlockPanel"];
const verdicts = ["Successful", "UnknownError", "InsufficientCredit", "ForbiddenHours", "Filtered", "NoFilters",
  "PrivateNumberIsDisable", "ArgumentIsNullOrIncorrect", "MessageBodyIsNullOrEmpty", "PrivateNumberIsIncorrect",
  "ReceptionNumberIsIncorrect", "SentTypeIsIncorrect", "Warning", "PanelIsBlocked", "SiteUpdating"];

let token = "";
let tag = null;
let accounts = [];
// Null until the first answer; the status line says when it changes.
let connected = null;
// Each list's search, its cursor and the cursors of the pages before it.
const lists = {
  sent: { query: {}, before: null, earlier: [], next: null },
  exchanges: { query: {}, before: null, earlier: [], next: null },
  inbox: { query: {}, before: null, earlier: [], next: null },
};
// The open detail view: {kind: "sent" | "exchange", id}, and what it shows.
let detail = null;
let detailShown = "";
// Form fields the user changed since the server's value was shown.
const dirty = new Set();

const $ = (id) => document.getElementById(id);

function el(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined && text !== null) node.textContent = String(text);
  if (className) node.className = className;
  return node;
}

// A text a person wrote: Persian is marked as such and reads right to
// left; any other takes its direction from its own letters.
function setPersonText(node, text) {
  if (node.textContent !== text) node.textContent = text;
  if (/[\u0600-\u06ff]/.test(text)) {
    node.lang = "fa";
    node.dir = /^[^A-Za-z]*[\u0600-\u06ff]/.test(text) ? "rtl" : "auto";
  } else {
    node.removeAttribute("lang");
    node.dir = "auto";
  }
}

// The status line is a live region: it speaks only of what the operator did
// and of the connection being lost or back, never of the routine refresh.
function announce(text, isError) {
  const status = $("status");
  status.textContent = text;
  status.classList.toggle("error", Boolean(isError));
}

async function call(path, options = {}) {
  const headers = { Authorization: "Bearer " + token };
  const init = { headers, cache: "no-store", method: options.method || "GET" };
  if (options.body !== undefined) {
    init.method = options.method || "POST";
    headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(options.body);
  }
  if (options.etag) headers["If-None-Match"] = options.etag;
  const response = await fetch(api + path, init);
  if (response.status === 304) return null;
  const data = await response.json().catch(() => ({}));
  if (response.status === 401) showLogin();
  if (!response.ok) throw new Error(data.error || "HTTP " + response.status);
  return data;
}

function queryString(list) {
  const params = new URLSearchParams();
  for (const [name, value] of Object.entries(list.query)) if (value) params.set(name, value);
  if (list.before !== null) params.set("before", list.before);
  const text = params.toString();
  return text ? "?" + text : "";
}

// Brings a table's rows to the items in place: a row whose item is still
// there stays the same element and only cells whose text changed are
// written, so that a selection within them survives.
function syncRows(table, items, keyOf, fill) {
  const body = table.tBodies[0];
  const headings = [...table.tHead.rows[0].cells].map((th) => th.textContent);
  const existing = new Map([...body.rows].map((row) => [row.dataset.key, row]));
  const wanted = new Set();
  items.forEach((item, index) => {
    const key = String(keyOf(item));
    wanted.add(key);
    let row = existing.get(key);
    if (!row) {
      row = el("tr");
      row.dataset.key = key;
      for (let i = 0; i < headings.length; ++i) {
        const cell = el("td");
        cell.dataset.label = headings[i];
        row.append(cell);
      }
    }
    fill(row, item);
    if (body.rows[index] !== row) body.insertBefore(row, body.rows[index] || null);
  });
  for (const [key, row] of existing) if (!wanted.has(key)) row.remove();
}

function setCell(row, index, text, className) {
  const cell = row.cells[index];
  const value = text === null || text === undefined ? "" : String(text);
  if (cell.textContent !== value) cell.textContent = value;
  if (className !== undefined && cell.className !== className) cell.className = className;
  return cell;
}

function setTextCell(row, index, text) {
  const cell = row.cells[index];
  if (cell.className !== "text") cell.className = "text";
  let span = cell.firstElementChild;
  if (!span) {
    cell.textContent = "";
    span = el("span");
    cell.append(span);
  }
  setPersonText(span, text);
}

function fillOptions(select, values, labelOf) {
  const any = select.dataset.any;
  const wanted = (any !== undefined ? [""] : []).concat(values);
  const have = [...select.options].map((o) => o.value);
  if (have.join("\n") === wanted.join("\n")) return;
  const chosen = select.value;
  select.replaceChildren(...wanted.map((value) => {
    const option = el("option", value === "" ? any : labelOf ? labelOf(value) : value);
    option.value = value;
    return option;
  }));
  if (wanted.includes(chosen)) select.value = chosen;
}

function renderAccounts() {
  syncRows($("accounts"), accounts, (a) => a.username, (row, a) => {
    const settings = [];
    if (a.panelBlocked) settings.push("panel blocked");
    if (a.siteUpdating) settings.push("site updating");
    if (a.forbiddenHours) settings.push("forbidden hours " + a.forbiddenHours);
    if (a.disabledSenderNumbers.length) settings.push("disabled " + a.disabledSenderNumbers.join(", "));
    row.dataset.username = a.username;
    setCell(row, 0, a.username);
    setCell(row, 1, a.credit, "number credit");
    setCell(row, 2, a.discountCredit, "number");
    setCell(row, 3, a.panelExpireDate, "number");
    setCell(row, 4, a.senderNumbers.join(", "));
    setCell(row, 5, settings.join("; ") || "none");
  });
  for (const select of document.querySelectorAll(".account-choice")) fillOptions(select, accounts.map((a) => a.username));
  showServerValues();
}

function accountNamed(name) {
  return accounts.find((a) => a.username === name);
}

// Each field shows the server's value beside it, and takes it while the
// user has not changed the field.
function showServerValues() {
  const settingsAccount = accountNamed($("settings-account").value);
  if (settingsAccount) {
    const fields = [
      ["settings-panel-blocked", settingsAccount.panelBlocked],
      ["settings-site-updating", settingsAccount.siteUpdating],
      ["settings-forbidden-hours", settingsAccount.forbiddenHours || ""],
      ["settings-disabled", settingsAccount.disabledSenderNumbers.join(", ")],
    ];
    for (const [id, value] of fields) serverValue(id, value);
  }
  const creditAccount = accountNamed($("credit-account").value);
  if (creditAccount) serverValue("credit-discount", creditAccount.discountCredit);
}

function serverValue(id, value) {
  const field = $(id);
  const shown = typeof value === "boolean" ? (value ? "on" : "off") : value === "" ? "none" : String(value);
  const note = $(id + "-server");
  const text = "now on the server: " + shown;
  if (note.textContent !== text) note.textContent = text;
  if (dirty.has(id)) return;
  if (field.type === "checkbox") field.checked = value;
  else if (field.value !== String(value)) field.value = String(value);
}

function renderFaults(faults) {
  syncRows($("faults"), faults, (f) => f.id, (row, f) => {
    setCell(row, 0, f.id, "number");
    setCell(row, 1, f.account || "every account");
    let what = f.kind;
    if (f.kind === "Verdict") what += " " + f.verdict;
    if (f.kind === "Delay" || f.kind === "Drip") what += " " + f.durationMs + " ms";
    setCell(row, 2, what);
    setCell(row, 3, f.remaining !== null ? "the next " + f.remaining : f.sharePercent + "% of requests");
    setCell(row, 4, f.touched, "number");
    if (!row.cells[5].firstElementChild) {
      const button = el("button", "Disarm");
      button.type = "button";
      button.setAttribute("aria-label", "Disarm fault rule " + f.id);
      button.addEventListener("click", () => act(() => call("faults/" + f.id, { method: "DELETE" }),
        "Fault rule " + f.id + " disarmed."));
      row.cells[5].append(button);
    }
  });
  $("faults-none").hidden = faults.length > 0;
}

function renderSent(page) {
  showPage("sent", "Sent messages", page, page.sent.length);
  syncRows($("sent"), page.sent, (m) => m.tavId, (row, m) => {
    row.dataset.tavId = m.tavId;
    row.classList.add("selectable");
    row.classList.toggle("open", Boolean(detail && detail.kind === "sent" && String(detail.id) === String(m.tavId)));
    setCell(row, 0, m.tavId, "number");
    setCell(row, 1, m.owner);
    setCell(row, 2, m.recipient, "number");
    setTextCell(row, 3, m.text);
    setCell(row, 4, m.parts, "number");
    setCell(row, 5, m.sendAt, "number");
    setCell(row, 6, m.state, "state " + m.state);
    openOnClick(row, "sent", m.tavId, "Open sent message " + m.tavId);
  });
}

function renderExchanges(page) {
  showPage("exchanges", "Requests", page, page.exchanges.length);
  syncRows($("exchanges"), page.exchanges, (x) => x.id, (row, x) => {
    row.dataset.id = x.id;
    row.classList.add("selectable");
    row.classList.toggle("touched", Boolean(x.fault));
    row.classList.toggle("open", Boolean(detail && detail.kind === "exchange" && String(detail.id) === String(x.id)));
    setCell(row, 0, x.id, "number");
    setCell(row, 1, x.at, "number");
    setCell(row, 2, x.account || "–");
    setCell(row, 3, x.operation || "–");
    setCell(row, 4, x.status, "number");
    setCell(row, 5, x.outcome, x.refused ? "refused" : "outcome-ok");
    setCell(row, 6, x.fault || "");
    openOnClick(row, "exchange", x.id, "Open request " + x.id);
  });
}

function renderInbox(page) {
  showPage("inbox", "Inbox of " + $("inbox-account").value, page, page.inbox.length);
  syncRows($("inbox"), page.inbox, (m) => m.id, (row, m) => {
    row.dataset.id = m.id;
    setCell(row, 0, m.id, "number");
    setCell(row, 1, m.senderNumber, "number");
    setCell(row, 2, m.receiveNumber, "number");
    setTextCell(row, 3, m.message);
    setCell(row, 4, m.receiveDate, "number");
    setCell(row, 5, m.visited ? "yes" : "no");
    if (!row.cells[6].firstElementChild) {
      const owner = $("inbox-account").value;
      row.cells[6].append(confirmButton("Delete", "Delete inbox message " + m.id,
        () => act(() => call("accounts/" + encodeURIComponent(owner) + "/inbox/" + m.id, { method: "DELETE" }),
          "Inbox message " + m.id + " deleted.")));
    }
  });
}

// A list's caption ("7 shown of 120, page 2") and its pager buttons.
function showPage(name, what, page, shown) {
  const list = lists[name];
  list.next = page.next;
  const number = list.earlier.length + 1;
  const text = what + ": " + shown + " shown of " + page.total + (page.total > shown ? ", page " + number : "");
  const caption = $(name + "-caption");
  if (caption.textContent !== text) caption.textContent = text;
  $(name + "-older").disabled = page.next === null;
  $(name + "-newest").disabled = list.before === null;
}

// A button that asks once more before it acts: the first press arms it.
function confirmButton(label, accessibleName, action) {
  const button = el("button", label);
  button.type = "button";
  button.setAttribute("aria-label", accessibleName);
  let armed = null;
  button.addEventListener("click", (event) => {
    event.stopPropagation();
    if (armed) {
      clearTimeout(armed);
      armed = null;
      button.textContent = label;
      action();
      return;
    }
    button.textContent = "Really? Press again";
    button.setAttribute("aria-label", accessibleName + ": press again to confirm");
    armed = setTimeout(() => {
      armed = null;
      button.textContent = label;
      button.setAttribute("aria-label", accessibleName);
    }, 5000);
  });
  return button;
}

function openOnClick(row, kind, id, name) {
  if (row.dataset.opens) return;
  row.dataset.opens = "1";
  row.tabIndex = 0;
  row.setAttribute("aria-label", name);
  const open = () => {
    // A click that ends a selection does not open anything.
    if (String(window.getSelection())) return;
    detail = { kind, id };
    detailShown = "";
    refreshDetail().then(() => $("detail").scrollIntoView({ block: "nearest" }));
    markOpenRows();
  };
  row.addEventListener("click", open);
  row.addEventListener("keydown", (event) => { if (event.key === "Enter") open(); });
}

function markOpenRows() {
  for (const row of document.querySelectorAll("#sent tbody tr"))
    row.classList.toggle("open", Boolean(detail && detail.kind === "sent" && row.dataset.key === String(detail.id)));
  for (const row of document.querySelectorAll("#exchanges tbody tr"))
    row.classList.toggle("open", Boolean(detail && detail.kind === "exchange" && row.dataset.key === String(detail.id)));
}

function fieldList(pairs) {
  const list = el("dl", undefined, "fields");
  for (const [name, value] of pairs) {
    const dd = el("dd");
    setPersonText(dd, String(value));
    list.append(el("dt", name), dd);
  }
  return list;
}

function rawBlock(title, text) {
  const wrap = el("div");
  wrap.append(el("h3", title));
  const pre = el("pre", text || "(none)");
  pre.tabIndex = 0;
  pre.setAttribute("aria-label", title);
  wrap.append(pre);
  return wrap;
}

function exchangeParts(x) {
  const parts = [];
  parts.push(el("h3", "Request " + x.id + (x.operation ? ": " + x.operation : "")));
  parts.push(fieldList([["Time", x.at], ["Account", x.account || "–"], ["HTTP status", x.status],
    ["Outcome", x.outcome], ["Injected fault", x.fault || "none"]]));
  if (x.fields.length) {
    parts.push(el("h3", "Parsed fields"));
    parts.push(fieldList(x.fields));
  }
  if (x.command) {
    parts.push(el("h3", "Repeat it with tavrik"));
    const pre = el("pre", x.command);
    pre.id = "detail-command";
    pre.setAttribute("aria-label", "The tavrik command");
    const copy = el("button", "Copy the tavrik command");
    copy.type = "button";
    copy.addEventListener("click", () => {
      navigator.clipboard.writeText(x.command).then(() => announce("The command is copied."),
        () => announce("The browser refused the clipboard; select the command instead.", true));
    });
    parts.push(pre, copy);
  }
  parts.push(rawBlock("Raw request (password hidden)", x.request));
  parts.push(rawBlock("Raw response", x.response));
  return parts;
}

function sentParts(data) {
  const m = data.message;
  const parts = [el("h3", "Sent message " + m.tavId)];
  parts.push(fieldList([["Account", m.owner], ["Recipient", m.recipient], ["Text", m.text], ["Parts", m.parts],
    ["Sent at", m.sendAt], ["Delivery state", m.state], ["Your identifier", m.yourId === null ? "none" : m.yourId]]));
  parts.push(el("h3", "Delivery-state history"));
  const history = el("ol");
  for (const h of data.history) history.append(el("li", h.at + " " + h.state + (h.by ? " (" + h.by + ")" : "")));
  parts.push(history);

  const form = el("form");
  form.id = "state-form";
  form.setAttribute("aria-label", "Set the delivery state of message " + m.tavId);
  const label = el("label", "New delivery state ");
  const select = el("select");
  select.id = "state-choice";
  select.name = "state";
  for (const s of states) {
    const option = el("option", s);
    option.value = s;
    select.append(option);
  }
  select.value = m.state;
  label.append(select);
  const save = el("button", "Set the delivery state");
  save.type = "submit";
  form.append(label, save);
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    act(() => call("sent/" + m.tavId + "/state", { body: { state: select.value } }),
      "Message " + m.tavId + " is now " + select.value + ".");
  });
  parts.push(form);
  parts.push(confirmButton("Delete this message", "Delete sent message " + m.tavId, () => act(async () => {
    await call("sent/" + m.tavId, { method: "DELETE" });
    closeDetail();
  }, "Sent message " + m.tavId + " deleted.")));
  if (data.exchange) parts.push(...exchangeParts(data.exchange));
  else parts.push(el("p", "The request that sent it is no longer in the request log.", "quiet"));
  return parts;
}

async function refreshDetail() {
  if (!detail) return;
  let data;
  try {
    data = await call(detail.kind === "sent" ? "sent/" + detail.id : "exchanges/" + detail.id);
  } catch (error) {
    data = { gone: error.message };
  }
  const shown = JSON.stringify(data);
  $("detail").hidden = false;
  // Unchanged: left as it is, a selection in it included.
  if (shown === detailShown) return;
  // The state form keeps what the user chose while the rest is redrawn.
  const chosen = $("state-choice") && document.activeElement === $("state-choice") ? $("state-choice").value : null;
  detailShown = shown;
  const body = $("detail-body");
  if (data.gone) body.replaceChildren(el("p", "It is gone: " + data.gone, "quiet"));
  else body.replaceChildren(...(detail.kind === "sent" ? sentParts(data) : exchangeParts(data)));
  if (chosen && $("state-choice")) $("state-choice").value = chosen;
}

function closeDetail() {
  detail = null;
  detailShown = "";
  $("detail").hidden = true;
  markOpenRows();
}

async function refreshLists() {
  accounts = (await call("accounts")).accounts;
  renderAccounts();
  renderFaults((await call("faults")).faults);
  renderSent(await call("sent" + queryString(lists.sent)));
  renderExchanges(await call("exchanges" + queryString(lists.exchanges)));
  const owner = $("inbox-account").value;
  if (owner) renderInbox(await call("accounts/" + encodeURIComponent(owner) + "/inbox" + queryString(lists.inbox)));
  await refreshDetail();
}

// Asks whether anything changed; only then reads the lists again.
async function poll(force) {
  if (!token) return;
  try {
    const changes = await call("changes", { etag: force ? undefined : tag });
    if (changes) {
      await refreshLists();
      tag = '"' + changes.tag + '"';
      const unwritable = changes.unwritable;
      $("unwritable-section").hidden = unwritable.length === 0;
      $("unwritable").replaceChildren(...unwritable.map((u) => el("li", u)));
    }
    if (connected !== true) announce(connected === null ? "Connected." : "Connected again.");
    connected = true;
    $("updated").textContent = "Up to date at " + new Date().toLocaleTimeString();
  } catch (error) {
    if (connected !== false) announce("Cannot reach the sandbox: " + error.message, true);
    connected = false;
  }
}

// Runs an operator's action, says how it went, and shows the result at once.
async function act(action, done) {
  try {
    await action();
    announce(done);
    await poll(true);
  } catch (error) {
    announce(error.message, true);
  }
}

function accountPath(form, what) {
  return "accounts/" + encodeURIComponent(form.elements.account.value) + "/" + what;
}

function onSubmit(id, send) {
  $(id).addEventListener("submit", (event) => {
    event.preventDefault();
    send(event.target);
  });
}

function searchList(formId, name, read) {
  onSubmit(formId, (form) => {
    const list = lists[name];
    list.query = read(form);
    list.before = null;
    list.earlier = [];
    poll(true);
  });
  $(name + "-older").addEventListener("click", () => {
    const list = lists[name];
    if (list.next === null) return;
    list.earlier.push(list.before);
    list.before = list.next;
    poll(true);
  });
  $(name + "-newest").addEventListener("click", () => {
    const list = lists[name];
    list.before = null;
    list.earlier = [];
    poll(true);
  });
}

function showLogin() {
  token = "";
  $("main").hidden = true;
  $("login").hidden = false;
  announce("The admin token is needed.", true);
}

function start(newToken) {
  token = newToken;
  $("login").hidden = true;
  $("main").hidden = false;
  poll(true);
}

function trackDirty(ids) {
  for (const id of ids) {
    $(id).addEventListener("input", () => dirty.add(id));
    $(id).addEventListener("change", () => dirty.add(id));
  }
}

document.addEventListener("DOMContentLoaded", () => {
  fillOptions($("sent-state"), states);
  fillOptions($("exchange-verdict"), verdicts);
  fillOptions($("fault-verdict"), verdicts);
  const settingsFields = ["settings-panel-blocked", "settings-site-updating", "settings-forbidden-hours",
    "settings-disabled"];
  trackDirty([...settingsFields, "credit-discount"]);

  searchList("sent-search", "sent", (form) => ({
    account: form.elements.account.value, number: form.elements.number.value.trim(),
    state: form.elements.state.value, text: form.elements.text.value, from: form.elements.from.value.trim(),
    to: form.elements.to.value.trim(),
  }));
  searchList("exchange-search", "exchanges", (form) => ({
    account: form.elements.account.value.trim(), verdict: form.elements.verdict.value,
    refused: form.elements.refused.checked ? "1" : "", text: form.elements.text.value,
    from: form.elements.from.value.trim(), to: form.elements.to.value.trim(),
  }));
  searchList("inbox-search", "inbox", (form) => ({
    number: form.elements.number.value.trim(), text: form.elements.text.value,
    from: form.elements.from.value.trim(), to: form.elements.to.value.trim(),
  }));
  $("inbox-account").addEventListener("change", () => {
    lists.inbox.before = null;
    lists.inbox.earlier = [];
    $("inbox").tBodies[0].replaceChildren();
    poll(true);
  });

  onSubmit("incoming-form", (form) => {
    const text = form.elements.message.value;
    const body = { senderNumber: form.elements.senderNumber.value.trim() };
    if (form.elements.lines.checked) body.lines = text; else body.message = text;
    act(async () => {
      const added = await call(accountPath(form, "inbox"), { body });
      form.elements.message.value = "";
      return added;
    }, form.elements.lines.checked ? "The messages are in the inbox." : "The message is in the inbox.");
  });
  onSubmit("credit-form", (form) => {
    const body = {};
    if (form.elements.amount.value !== "") body[form.elements.how.value] = Number(form.elements.amount.value);
    if (dirty.has("credit-discount")) body.discountCredit = Number(form.elements.discountCredit.value);
    if (!Object.keys(body).length) return announce("Nothing to change.");
    act(async () => {
      await call(accountPath(form, "credit"), { body });
      dirty.delete("credit-discount");
    }, "The credit of " + form.elements.account.value + " is changed.");
  });
  onSubmit("settings-form", (form) => {
    // Only what the user changed goes: a setting changed elsewhere meanwhile
    // is not switched back.
    const body = {};
    if (dirty.has("settings-panel-blocked")) body.panelBlocked = form.elements.panelBlocked.checked;
    if (dirty.has("settings-site-updating")) body.siteUpdating = form.elements.siteUpdating.checked;
    if (dirty.has("settings-forbidden-hours")) body.forbiddenHours = form.elements.forbiddenHours.value.trim();
    if (dirty.has("settings-disabled")) body.disabledSenderNumbers = form.elements.disabledSenderNumbers.value;
    if (!Object.keys(body).length) return announce("Nothing to save: no setting was changed.");
    act(async () => {
      await call(accountPath(form, "settings"), { body });
      for (const id of settingsFields) dirty.delete(id);
    }, "The settings of " + form.elements.account.value + " are saved.");
  });
  for (const id of ["settings-account", "credit-account"]) {
    $(id).addEventListener("change", () => {
      for (const field of [...settingsFields, "credit-discount"]) dirty.delete(field);
      showServerValues();
    });
  }

  onSubmit("reset-form", (form) => {
    $("reset-what").textContent = form.elements.account.value || "every account";
    $("reset-confirm").hidden = false;
    $("reset-yes").focus();
  });
  $("reset-no").addEventListener("click", () => { $("reset-confirm").hidden = true; });
  $("reset-yes").addEventListener("click", () => {
    const account = $("reset-account").value;
    $("reset-confirm").hidden = true;
    act(() => call("reset", { body: account ? { account } : {} }),
      "The messages of " + (account || "every account") + " are reset.");
  });

  onSubmit("fault-form", (form) => {
    const body = { kind: form.elements.kind.value };
    if (form.elements.account.value) body.account = form.elements.account.value;
    if (form.elements.count.value !== "") body.count = Number(form.elements.count.value);
    else body.sharePercent = Number(form.elements.sharePercent.value);
    if (body.kind === "Delay" || body.kind === "Drip") body.durationMs = Number(form.elements.durationMs.value);
    if (body.kind === "Verdict") body.verdict = form.elements.verdict.value;
    act(() => call("faults", { body }), "The fault is armed.");
  });
  $("faults-clear").addEventListener("click", () => act(() => call("faults", { method: "DELETE" }),
    "Every fault is disarmed."));
  $("detail-close").addEventListener("click", closeDetail);

  $("token-form").addEventListener("submit", (event) => {
    event.preventDefault();
    start($("token").value.trim());
    $("token").value = "";
  });

  const fromAddress = new URLSearchParams(location.hash.slice(1)).get("token");
  if (fromAddress) history.replaceState(null, "", location.pathname);
  if (fromAddress) start(fromAddress); else showLogin();
  setInterval(() => poll(false), 1000);
});

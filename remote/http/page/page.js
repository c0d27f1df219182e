// The booth's control page: everything goes through fetch with the token from the address's
// fragment (#token=…), which the browser never sends to a server. A new fragment takes effect at
// once. Texts are in English and Traditional Chinese; the shows' captions are the program's own.
"use strict";

// What a refusal for each field means, for a reader of Chinese.
const fieldFaults = {
  title: "稱謂太長，或有 Big5 無法顯示的字",
  face: "字型名稱太長，或有 Big5 無法顯示的字",
  height: "高度要是 1 到 2000 的整數",
  color: "顏色不對",
  list: "節目單寫法不對",
  show: "沒有這個節目",
};

const texts = {
  en: {
    title: "Booth control",
    switchTo: "中文",
    switchLang: "zh-Hant",
    connecting: "Connecting…",
    thumbnail: "What the booth's screen shows now",
    shows: "Shows",
    waiting: "Waiting",
    nothingWaits: "Nothing waits.",
    guest: "Guest title",
    guestTitle: "Title to spell",
    guestSend: "Spell this title",
    playlist: "Playlist",
    playlistList: "Shows in order (e.g. banner:2,falling)",
    playlistLoop: "Over again without end",
    playlistStart: "Start playlist",
    font: "Display font",
    fontFace: "Face",
    fontHeight: "Height (pixels)",
    fontColour: "Colour",
    fontApply: "Set font",
    settings: "Settings",
    reload: "Read the settings files again",
    stopHeading: "Stop",
    stop: "Stop…",
    stopQuestion: "Stop? The running show ends at its next safe point, Repeat is cleared, the playlist ends and what waits is dropped.",
    stopYes: "Yes, stop",
    stopNo: "No, go on",
    dismiss: "Dismiss",
    cancel: "Cancel",
    sent: "Sent…",
    waitingAt: (places) => "Waiting: " + (places.length > 1 ? "places " : "place ") + places.join(", ") + " in line",
    carriedOut: "Carried out",
    reloaded: "Settings read again",
    dropped: (why) => "Dropped (" + (why === "stop" ? "stopped" : why === "the booth closed" ? "the booth closed" : why) + ")",
    cancelled: "Cancelled",
    refused: (why) => "Refused: " + why,
    closedUntil: (when) => "The booth is closed" + (when ? " until " + when : ""),
    busy: (why) => "The booth is busy (" + why + "); try again",
    noAnswer: (why) => "The booth did not answer (" + why + ")",
    showing: (caption, by, cycle) => "Showing " + caption + " (started by " + by + (cycle ? ", cycle " + cycle : "") + ")",
    noShow: "No show runs",
    playlistAt: (list, position, length) => "playlist " + list + ", item " + position + " of " + length,
    repeatOn: "Repeat on",
    repeatOff: "Repeat off",
    nWaiting: (n) => n + " waiting",
    openUntil: (when) => "Open" + (when ? " until " + when : ""),
    closedNow: (when) => "Closed" + (when ? " until " + when : ""),
    from: (who) => "from " + who,
    origins: { click: "a click", "command-line": "the command line", control: "a command", schedule: "the opening hours", hall: "the hall", settings: "the settings" },
    noToken: "This address has no token. Open the page from the booth's QR code or the full address its keeper gives you (it ends in #token=…).",
    wrongToken: "This address's token is not the booth's (it may have been renewed). Scan the booth's QR code again, or ask its keeper for the current address.",
    shutOut: "Too many wrong tokens from this device: wait a minute, then open the right address.",
    lost: "Lost the booth; trying again…",
    describe: {
      play: (show) => "Play " + show,
      guest: (title) => "Spell " + title,
      font: () => "Set the font",
      repeat: (on) => (on ? "Repeat on" : "Repeat off"),
      stop: () => "Stop",
      playlist: (list) => "Playlist " + list,
    },
  },
  "zh-Hant": {
    title: "展位遙控",
    switchTo: "English",
    switchLang: "en",
    connecting: "連線中…",
    thumbnail: "展位螢幕現在的畫面",
    shows: "節目",
    waiting: "排隊中",
    nothingWaits: "沒有排隊的指令。",
    guest: "來賓稱謂",
    guestTitle: "要顯示的稱謂",
    guestSend: "顯示這個稱謂",
    playlist: "節目單",
    playlistList: "依序播放的節目（例如 banner:2,falling）",
    playlistLoop: "播完重頭再來，不停止",
    playlistStart: "開始節目單",
    font: "顯示字型",
    fontFace: "字型",
    fontHeight: "高度（像素）",
    fontColour: "顏色",
    fontApply: "設定字型",
    settings: "設定",
    reload: "重新讀取設定檔",
    stopHeading: "停止",
    stop: "停止…",
    stopQuestion: "確定停止？播放中的節目在下一個安全點結束，取消重複，節目單結束，排隊的指令全部取消。",
    stopYes: "確定停止",
    stopNo: "不要停止",
    dismiss: "知道了",
    cancel: "取消",
    sent: "已送出…",
    waitingAt: (places) => "排隊中：第 " + places.join("、") + " 位",
    carriedOut: "已執行",
    reloaded: "已重新讀取設定",
    dropped: (why) => "已取消（" + (why === "stop" ? "已停止" : why === "the booth closed" ? "展位已休息" : why) + "）",
    cancelled: "已取消",
    // The booth's reason as it gives it, after what the field at fault means.
    refused: (why, field) => "被拒絕：" + (fieldFaults[field] ? fieldFaults[field] + "（" + why + "）" : why),
    closedUntil: (when) => "展位休息中" + (when ? "，" + when + " 開放" : ""),
    busy: (why) => "展位忙碌中（" + why + "），請再試一次",
    noAnswer: (why) => "展位沒有回應（" + why + "）",
    showing: (caption, by, cycle) => "播放中：" + caption + "（由" + by + "開始" + (cycle ? "，第 " + cycle + " 輪" : "") + "）",
    noShow: "沒有節目在播放",
    playlistAt: (list, position, length) => "節目單 " + list + "，第 " + position + " 項，共 " + length + " 項",
    repeatOn: "重複：開",
    repeatOff: "重複：關",
    nWaiting: (n) => n + " 個指令排隊中",
    openUntil: (when) => "開放中" + (when ? "，" + when + " 休息" : ""),
    closedNow: (when) => "休息中" + (when ? "，" + when + " 開放" : ""),
    from: (who) => "來自 " + who,
    origins: { click: "點按", "command-line": "命令列", control: "遙控指令", schedule: "開放時間", hall: "展場", settings: "設定檔" },
    noToken: "這個網址沒有權杖。請掃描展位的 QR 碼，或使用管理人員給的完整網址（結尾是 #token=…）。",
    wrongToken: "這個網址的權杖不是展位目前的權杖（可能已經更換）。請重新掃描展位的 QR 碼，或向管理人員索取目前的網址。",
    shutOut: "這台裝置送出太多錯誤的權杖：請等一分鐘，再開啟正確的網址。",
    lost: "與展位失去連線，重試中…",
    describe: {
      play: (show) => "播放 " + show,
      guest: (title) => "顯示 " + title,
      font: () => "設定字型",
      repeat: (on) => (on ? "重複：開" : "重複：關"),
      stop: () => "停止",
      playlist: (list) => "節目單 " + list,
    },
  },
};

// The language: the one chosen on this page before, else the first of the browser's that the
// page speaks (any Chinese reads Traditional here), else English.
function preferredLanguage() {
  const chosen = localStorage.getItem("booth-language");
  if (chosen && texts[chosen]) return chosen;
  for (const tag of navigator.languages || [navigator.language || ""]) {
    const lower = tag.toLowerCase();
    if (lower.startsWith("zh")) return "zh-Hant";
    if (lower.startsWith("en")) return "en";
  }
  return "en";
}

let language = preferredLanguage();
let t = texts[language];

const byId = (id) => document.getElementById(id);
const statusLine = byId("status");
const thumbnail = byId("thumbnail");
// Han characters: such a text is marked Chinese whatever the page's language.
const han = /[\u3400-\u9fff\uf900-\ufaff]/;
const pageId = "p" + Math.random().toString(36).slice(2, 10);
let counter = 0;

// The session of one token: a new fragment ends the old session's stream and timers.
let session = null;
let info = null;
let lastStatus = null;
let lockedBy = null;  // the key of the text that locked the page, or null

// The commands this page sent, by id: what sent them and what became of them.
//   state: "sent", "waiting", "done", "dropped", "cancelled", "refused"
const commands = new Map();
// Each sending control's state line, and the ids it sent, newest last.
const lines = new Map();

function token() {
  return new URLSearchParams(location.hash.slice(1)).get("token") || "";
}

function markLanguage(element, text) {
  if (han.test(text)) element.lang = "zh-Hant";
  else element.removeAttribute("lang");
}

function applyLanguage() {
  document.documentElement.lang = language;
  document.title = t.title;
  for (const element of document.querySelectorAll("[data-text]")) element.textContent = t[element.dataset.text];
  thumbnail.alt = t.thumbnail;
  const switcher = byId("language");
  switcher.textContent = t.switchTo;
  switcher.lang = t.switchLang;
  if (lockedBy) lock(lockedBy);
  if (lastStatus) showStatus(lastStatus, false);
  else if (!lockedBy) say(t.connecting, false);
  for (const line of lines.values()) drawLine(line);
  drawQueue();
}

function say(text, isError) {
  statusLine.textContent = text;
  statusLine.classList.toggle("error", Boolean(isError));
}

function lock(key) {
  lockedBy = key;
  for (const control of document.querySelectorAll("main button, main input, main select"))
    if (control.id !== "language") control.disabled = true;
  say(t[key], true);
}

function unlock() {
  lockedBy = null;
  for (const control of document.querySelectorAll("main button, main input, main select")) control.disabled = false;
}

class Refused extends Error {}

async function api(path, options = {}, signal = session && session.abort.signal) {
  const headers = Object.assign({ Authorization: "Bearer " + token() }, options.headers || {});
  const response = await fetch(path, Object.assign({}, options, { headers, cache: "no-store", signal }));
  if (response.status === 401) {
    lock("wrongToken");
    throw new Refused("unauthorised");
  }
  if (response.status === 429) {
    lock("shutOut");
    throw new Refused("shut out");
  }
  return response;
}

// ---- Each command's state, on the line under the control that sent it.

// The line of `element` (a state paragraph), made once.
function lineOf(element, label) {
  if (!lines.has(element)) lines.set(element, { element, label, ids: [] });
  return lines.get(element);
}

function describeFate(command) {
  switch (command.state) {
    case "sent":
    case "waiting": return t.sent;  // queued: its place comes with the next status
    case "done": return command.reload ? t.reloaded : t.carriedOut;
    case "dropped": return t.dropped(command.why);
    case "cancelled": return t.cancelled;
    case "refused": return refusalText(command);
    default: return "";
  }
}

function refusalText(command) {
  if (command.closed) return t.closedUntil(when(command.openAt));
  if (command.busy) return t.busy(command.why);
  if (command.unanswered) return t.noAnswer(command.why);
  return t.refused(command.why, command.field);
}

function drawLine(line) {
  const mine = line.ids.map((id) => commands.get(id)).filter(Boolean);
  // A refusal stays until it is dismissed; whatever waits is told beside it.
  const refusal = mine.find((command) => command.state === "refused");
  const places = waitingPlaces(line.ids);
  const latest = mine[mine.length - 1];
  let state = "", text = "";
  if (refusal) {
    state = "refused";
    text = describeFate(refusal) + (places.length ? " · " + t.waitingAt(places) : "");
  } else if (places.length) {
    state = "waiting";
    text = t.waitingAt(places);
  } else if (latest) {
    state = latest.state;
    text = describeFate(latest);
  }
  // Drawn again only when it changes: a Dismiss being tapped or focused stays where it is.
  const drawn = state + "\n" + text + "\n" + (lockedBy || "");
  if (line.drawn === drawn) return;
  line.drawn = drawn;
  const element = line.element;
  element.replaceChildren();
  element.className = "state" + (state ? " " + state : "");
  if (!text) return;
  const span = document.createElement("span");
  span.textContent = text;
  element.append(span);
  if (refusal) {
    const dismiss = document.createElement("button");
    dismiss.type = "button";
    dismiss.className = "dismiss";
    dismiss.textContent = t.dismiss;
    dismiss.disabled = Boolean(lockedBy);
    dismiss.addEventListener("click", () => {
      refusal.state = "dismissed";
      drawLine(line);
    });
    element.append(dismiss);
  }
}

// The places in the queue (from 1) of the commands `ids` that wait.
function waitingPlaces(ids) {
  if (!lastStatus) return [];
  const places = [];
  lastStatus.queue.forEach((item, index) => {
    if (item.id && ids.includes(item.id)) places.push(index + 1);
  });
  return places;
}

async function post(path, body) {
  return api(path, {
    method: "POST",
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}

// Sends `command` from the control whose state line is `element`, and follows it there.
async function send(element, label, command) {
  const id = pageId + "-" + ++counter;
  const line = lineOf(element, label);
  // A refusal this line showed was read: the new command's state takes its place.
  for (const old of line.ids) {
    const earlier = commands.get(old);
    if (earlier && earlier.state === "refused") earlier.state = "dismissed";
  }
  const record = { id, state: "sent", command, label };
  commands.set(id, record);
  line.ids.push(id);
  if (line.ids.length > 32) commands.delete(line.ids.shift());
  drawLine(line);
  try {
    const response = await post("/api/command", Object.assign({ id }, command));
    const answer = await response.json();
    if (!answer.ok) {
      record.state = "refused";
      record.why = answer.error;
      record.field = answer.field;
      record.closed = response.status === 409;
      record.openAt = answer.open_at;
      record.busy = response.status === 503;
    } else if (record.state === "sent") {
      record.state = "waiting";
      // The status may have told of it already.
      if (lastStatus) follow(lastStatus);
    }
  } catch (error) {
    if (error instanceof Refused || error.name === "AbortError") return;
    record.state = "refused";
    record.unanswered = true;
    record.why = error.message;
  }
  drawLine(line);
  drawQueue();
}

// What the status tells of this page's commands: those it no longer lists as waiting and
// lists as finished.
function follow(status) {
  const finished = new Map(status.finished.map((item) => [item.id, item]));
  const waiting = new Set(status.queue.map((item) => item.id).filter(Boolean));
  for (const record of commands.values()) {
    if (record.state !== "sent" && record.state !== "waiting") continue;
    const fate = finished.get(record.id);
    if (fate && !waiting.has(record.id)) {
      record.state = fate.fate === "carried_out" ? "done" : fate.fate;
      record.why = fate.why;
    }
  }
  for (const line of lines.values()) drawLine(line);
}

// ---- The queue, with a way to cancel what waits.

let queueDrawn = null;

function drawQueue() {
  const list = byId("queue");
  const queue = lastStatus ? lastStatus.queue : [];
  // Drawn again only when it changes: a Cancel being tapped or focused stays where it is.
  const drawn = JSON.stringify([language, lockedBy, queue, queue.map((item) => Boolean(item.id && commands.get(item.id)))]);
  if (drawn === queueDrawn) return;
  queueDrawn = drawn;
  list.replaceChildren();
  byId("queue-empty").hidden = queue.length > 0;
  queue.forEach((item) => {
    const entry = document.createElement("li");
    const text = document.createElement("span");
    const mine = item.id && commands.get(item.id);
    text.textContent = mine ? mine.label : item.command;
    markLanguage(text, text.textContent);
    entry.append(text);
    if (!mine) {
      // Another sender's command, as the booth describes it.
      const from = document.createElement("small");
      from.textContent = " " + t.from(item.from);
      entry.append(from);
    }
    if (item.id) {
      const cancel = document.createElement("button");
      cancel.type = "button";
      cancel.className = "cancel";
      cancel.textContent = t.cancel;
      cancel.setAttribute("aria-label", t.cancel + ": " + text.textContent);
      cancel.dataset.id = item.id;
      cancel.disabled = Boolean(lockedBy);
      cancel.addEventListener("click", () => cancelWaiting(item.id, cancel));
      entry.append(cancel);
    }
    list.append(entry);
  });
}

async function cancelWaiting(id, button) {
  button.disabled = true;
  try {
    const response = await api("/api/queue?id=" + encodeURIComponent(id), { method: "DELETE" });
    const answer = await response.json();
    const record = commands.get(id);
    if (answer.ok && record) {
      record.state = "cancelled";
      for (const line of lines.values()) if (line.ids.includes(id)) drawLine(line);
    }
  } catch (error) {
    // The next status shows the queue as it is.
  }
}

// ---- The status.

function when(iso) {
  // The booth's own clock time, as its hours are written: "2026-12-18 10:00".
  if (!iso) return "";
  const match = /^(\d{4}-\d{2}-\d{2})T(\d{2}:\d{2})/.exec(iso);
  return match ? match[1] + " " + match[2] : iso;
}

function describe(status) {
  const parts = [];
  if (status.show) {
    const by = t.origins[status.show.started_by] || status.show.started_by;
    parts.push(t.showing(status.show.caption, by, status.show.cycle));
  } else {
    parts.push(t.noShow);
  }
  if (status.playlist) parts.push(t.playlistAt(status.playlist.list, status.playlist.position, status.playlist.length));
  parts.push(status.repeat ? t.repeatOn : t.repeatOff);
  if (status.queue.length) parts.push(t.nWaiting(status.queue.length));
  return parts.join(" · ");
}

function showStatus(status, fresh = true) {
  lastStatus = status;
  if (!lockedBy) say(describe(status), false);
  const hours = byId("hours");
  hours.textContent = status.open ? t.openUntil(when(status.next_change)) : t.closedNow(when(status.next_change));
  hours.classList.toggle("closed", !status.open);
  byId("repeat").checked = status.repeat;
  if (fresh) follow(status);
  drawQueue();
  if (fresh) refreshThumbnail();
}

let refreshing = false;
let thumbnailUrl = null;

async function refreshThumbnail() {
  if (refreshing || lockedBy) return;
  refreshing = true;
  try {
    const width = Math.round(thumbnail.clientWidth * (window.devicePixelRatio || 1)) || 320;
    const response = await api("/api/snapshot?width=" + width);
    if (response.ok) {
      const url = URL.createObjectURL(await response.blob());
      thumbnail.src = url;
      if (thumbnailUrl) URL.revokeObjectURL(thumbnailUrl);
      thumbnailUrl = url;
    }
  } catch (error) {
    // The next status or tick tries again.
  } finally {
    refreshing = false;
  }
}

// The thumbnail takes the window's shape, whatever it is.
thumbnail.addEventListener("load", () => {
  if (thumbnail.naturalWidth && thumbnail.naturalHeight)
    thumbnail.style.aspectRatio = thumbnail.naturalWidth + " / " + thumbnail.naturalHeight;
});

async function stream(current) {
  // The status at each change, one JSON object a line, for as long as the session lasts.
  while (current === session) {
    try {
      const response = await api("/api/events");
      const reader = response.body.getReader();
      const decoder = new TextDecoder();
      let pending = "";
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        pending += decoder.decode(value, { stream: true });
        let newline;
        while ((newline = pending.indexOf("\n")) >= 0) {
          const line = pending.slice(0, newline);
          pending = pending.slice(newline + 1);
          if (line.trim() && current === session) showStatus(JSON.parse(line));
        }
      }
    } catch (error) {
      if (error instanceof Refused || current !== session) return;
      say(t.lost, true);
    }
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
}

function option(select, value, text) {
  const item = document.createElement("option");
  item.value = value;
  item.textContent = text;
  markLanguage(item, text);
  select.appendChild(item);
}

function buildControls() {
  const shows = byId("shows");
  shows.replaceChildren();
  for (const show of info.shows) {
    const cell = document.createElement("div");
    cell.className = "show";
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = show.caption;
    markLanguage(button, show.caption);
    button.dataset.show = show.name;
    button.setAttribute("aria-label", show.caption + " (" + show.name + ")");
    const state = document.createElement("p");
    state.className = "state";
    state.id = "show-state-" + show.name;
    state.setAttribute("aria-live", "polite");
    button.addEventListener("click", () => send(state, show.caption, { command: "play", show: show.name }));
    cell.append(button, state);
    shows.append(cell);
  }
  const caption = byId("repeat-caption");
  caption.textContent = info.repeat_caption;
  markLanguage(caption, info.repeat_caption);
  const titles = byId("guest-titles");
  titles.replaceChildren();
  for (const title of info.guests) option(titles, title, title);
  const faces = byId("font-face");
  faces.replaceChildren();
  for (const face of info.faces) option(faces, face, face);
  const colours = byId("font-color");
  colours.replaceChildren();
  for (const colour of info.colors) option(colours, colour, colour);
}

// The controls' own listeners, added once: they act in whatever session is current.
function wireControls() {
  byId("language").addEventListener("click", () => {
    language = t.switchLang;
    t = texts[language];
    localStorage.setItem("booth-language", language);
    applyLanguage();
  });
  byId("repeat").addEventListener("change", (event) =>
    send(byId("repeat-state"), t.describe.repeat(event.target.checked), { command: "repeat", on: event.target.checked }));
  byId("guest-send").addEventListener("click", () => {
    const title = byId("guest-title").value;
    send(byId("guest-state"), t.describe.guest(title), { command: "guest", title });
  });
  byId("playlist-start").addEventListener("click", () => {
    const list = byId("playlist-list").value.trim();
    send(byId("playlist-state"), t.describe.playlist(list), { command: "playlist", list, loop: byId("playlist-loop").checked });
  });
  byId("font-apply").addEventListener("click", () =>
    send(byId("font-state"), t.describe.font(), {
      command: "font",
      face: byId("font-face").value,
      height: -Math.abs(parseInt(byId("font-height").value, 10) || 21),
      color: byId("font-color").value,
    }));
  const confirmation = byId("stop-confirm");
  byId("stop").addEventListener("click", () => {
    confirmation.hidden = false;
    byId("stop-no").focus();
  });
  byId("stop-no").addEventListener("click", () => {
    confirmation.hidden = true;
    byId("stop").focus();
  });
  byId("stop-yes").addEventListener("click", () => {
    confirmation.hidden = true;
    send(byId("stop-state"), t.describe.stop(), { command: "stop" });
  });
  byId("reload").addEventListener("click", () => reload());
}

async function reload() {
  const element = byId("reload-state");
  const line = lineOf(element, t.reload);
  const id = pageId + "-" + ++counter;
  const record = { id, state: "sent", reload: true, label: t.reload };
  commands.set(id, record);
  line.ids.push(id);
  drawLine(line);
  try {
    const response = await post("/api/reload");
    const answer = await response.json();
    record.state = answer.ok ? "done" : "refused";
    record.why = answer.error;
  } catch (error) {
    if (error instanceof Refused || error.name === "AbortError") return;
    record.state = "refused";
    record.unanswered = true;
    record.why = error.message;
  }
  drawLine(line);
}

async function start() {
  if (session) {
    session.abort.abort();
    clearInterval(session.timer);
  }
  const current = { abort: new AbortController(), timer: null };
  session = current;
  lastStatus = null;
  unlock();
  if (!token()) {
    lock("noToken");
    return;
  }
  say(t.connecting, false);
  try {
    info = await (await api("/api/info")).json();
    if (current !== session) return;
    buildControls();
    const status = await (await api("/api/status")).json();
    if (current !== session) return;
    showStatus(status);
    if (status.font) {
      // The face in effect may be a name the system maps to another face: offered all the same.
      const faces = byId("font-face");
      if (!info.faces.includes(status.font.face)) option(faces, status.font.face, status.font.face);
      faces.value = status.font.face;
      byId("font-color").value = status.font.color;
      byId("font-height").value = Math.abs(status.font.height);
    }
  } catch (error) {
    if (!(error instanceof Refused) && error.name !== "AbortError" && current === session) say(t.noAnswer(error.message), true);
    return;
  }
  current.timer = setInterval(refreshThumbnail, 1000);
  stream(current);
}

wireControls();
applyLanguage();
window.addEventListener("hashchange", start);
start();

// The hall's page: a card per booth, live from booth-hall's stream, commands to one booth, a
// group or all, and the alerts. Everything goes through fetch with the token from the address's
// fragment (#token=…), which the browser never sends to a server. Texts from booths are only
// ever set as text, never as markup.
"use strict";

const TEXTS = {
  en: {
    title: "The hall",
    connecting: "Connecting…",
    connected: "Live: the hall reaches its broker.",
    cutOff: "The hall is cut off from its broker since {time} ({why}): what the cards show is as it was then, not now.",
    lostHall: "Lost booth-hall; trying again. What the cards show may be old.",
    noToken: "No token: open the address booth-hall gives (booth-hall --serve ADDR:PORT --serve-url).",
    wrongToken: "The token in this page's address is wrong: open the address booth-hall --serve-url gives.",
    shutOut: "Too many wrong tokens from this device: wait a minute.",
    summary: "{booths} booths: {online} online, {offline} offline, {closed} closed",
    alertsNone: "No alerts",
    alertsSome: "Alerts ({count})",
    commandHeading: "Send a command",
    target: "To",
    command: "Command",
    verbPlay: "Play a show",
    verbGuest: "Set the guest title",
    verbRepeatOn: "Repeat on",
    verbRepeatOff: "Repeat off",
    verbStop: "Stop after this show",
    show: "Show",
    guestTitle: "Guest title",
    when: "When",
    atNow: "Now, each booth as it can",
    atIn2: "In step, 2 s from now",
    atIn5: "In step, 5 s from now",
    atIn10: "In step, 10 s from now",
    send: "Send",
    sentAs: "Sent as {id}.",
    notSent: "Not sent: {why}",
    lastCommands: "Last commands",
    allBooths: "Every booth",
    allTarget: "All booths",
    groupTarget: "Group {name}",
    boothTarget: "Booth {name}",
    group: "Group",
    allGroups: "All groups",
    state: "Show",
    onlyOffline: "Offline",
    onlyClosed: "Closed",
    onlyErrors: "With errors or alerts",
    online: "online",
    offline: "offline",
    unknown: "unknown: the hall is cut off",
    unreadable: "unreadable status",
    seenAgo: "last seen {age} ago",
    neverSeen: "never seen",
    seconds: "{n} s",
    minutes: "{n} min",
    hours: "{n} h",
    openUntil: "Open; closes {time}",
    openAlways: "Open",
    closedUntil: "Closed; opens {time}",
    closedNoHours: "Closed",
    showing: "Showing {caption}",
    cycle: ", cycle {n}",
    noShow: "No show runs",
    guest: "Guest title: {title}",
    late: "Late frames, last {span}: {late} of {presented} ({share} %)",
    lastError: "Last error ({time}): {text}",
    thumbnail: "What {booth}'s screen showed",
    commandThis: "Send a command to {booth}",
    carried: "carried out by {count}: {names}",
    refused: "refused by {count}:",
    waiting: "no answer yet from {count}: {names}",
    brokerRefused: "the broker refused it: {why}",
    at: "at {time}",
    alertOffline: "offline while it should be open",
    language: "中文",
  },
  "zh-Hant": {
    title: "展場",
    connecting: "連線中…",
    connected: "即時：展場連得上訊息中心。",
    cutOff: "展場自 {time} 起與訊息中心斷線（{why}）：各卡片所示是當時的狀況，不是現在。",
    lostHall: "與 booth-hall 失去聯繫，正在重試。卡片所示可能已過時。",
    noToken: "沒有權杖：請開啟 booth-hall 給的網址（booth-hall --serve 位址:埠 --serve-url）。",
    wrongToken: "這個網址裡的權杖不對：請開啟 booth-hall --serve-url 給的網址。",
    shutOut: "這台裝置錯誤的權杖太多次：請等一分鐘。",
    summary: "共 {booths} 台：{online} 台在線，{offline} 台離線，{closed} 台休息中",
    alertsNone: "沒有警示",
    alertsSome: "警示（{count}）",
    commandHeading: "送出指令",
    target: "對象",
    command: "指令",
    verbPlay: "播放節目",
    verbGuest: "設定來賓稱謂",
    verbRepeatOn: "開啟重複",
    verbRepeatOff: "關閉重複",
    verbStop: "這段節目後停止",
    show: "節目",
    guestTitle: "來賓稱謂",
    when: "時間",
    atNow: "立即，各台各自執行",
    atIn2: "同步，2 秒後",
    atIn5: "同步，5 秒後",
    atIn10: "同步，10 秒後",
    send: "送出",
    sentAs: "已送出，編號 {id}。",
    notSent: "沒有送出：{why}",
    lastCommands: "最近的指令",
    allBooths: "所有展台",
    allTarget: "所有展台",
    groupTarget: "群組 {name}",
    boothTarget: "展台 {name}",
    group: "群組",
    allGroups: "所有群組",
    state: "顯示",
    onlyOffline: "離線的",
    onlyClosed: "休息中的",
    onlyErrors: "有錯誤或警示的",
    online: "在線",
    offline: "離線",
    unknown: "不明：展場斷線",
    unreadable: "狀態無法讀取",
    seenAgo: "{age}前收到消息",
    neverSeen: "從未收到消息",
    seconds: "{n} 秒",
    minutes: "{n} 分鐘",
    hours: "{n} 小時",
    openUntil: "開放中；{time} 休息",
    openAlways: "開放中",
    closedUntil: "休息中；{time} 開放",
    closedNoHours: "休息中",
    showing: "正在播放 {caption}",
    cycle: "，第 {n} 輪",
    noShow: "沒有節目在播放",
    guest: "來賓稱謂：{title}",
    late: "最近 {span}遲到的畫格：{presented} 格中 {late} 格（{share} %）",
    lastError: "最近的錯誤（{time}）：{text}",
    thumbnail: "{booth} 螢幕的畫面",
    commandThis: "對 {booth} 送出指令",
    carried: "{count} 台已執行：{names}",
    refused: "{count} 台拒絕：",
    waiting: "{count} 台尚未回覆：{names}",
    brokerRefused: "訊息中心拒絕了它：{why}",
    at: "於 {time}",
    alertOffline: "應該開放卻離線",
    language: "English",
  },
};

// The shows, with the panel's captions.
const SHOWS = [
  ["clock", "測試"],
  ["falling", "旋轉字"],
  ["banner", "電機電通"],
  ["president", "總統好"],
  ["guest", "New"],
];

const token = new URLSearchParams(location.hash.slice(1)).get("token") || "";
let language = chooseLanguage();
const cards = new Map(); // booth ID → {data, element, parts, picture}
let commands = [];
let version = 0;
let connection = { up: false, since: null, why: "" };
let clockOffset = 0; // the hall's clock minus this one's, in ms
let streamLive = false;
let locked = "";

function chooseLanguage() {
  const kept = localStorage.getItem("hall-language");
  if (kept && TEXTS[kept]) return kept;
  for (const wanted of navigator.languages || [navigator.language || "en"]) {
    const lower = wanted.toLowerCase();
    if (lower.startsWith("zh")) return "zh-Hant";
    if (lower.startsWith("en")) return "en";
  }
  return "en";
}

function t(key, values = {}) {
  const text = TEXTS[language][key] ?? TEXTS.en[key] ?? key;
  return text.replace(/\{(\w+)\}/g, (_, name) => String(values[name] ?? ""));
}

// Sets a text only when it differs: an equal text set again would still cost the page a layout.
function setText(node, text) {
  if (node.textContent !== text) node.textContent = text;
}

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

const formats = new Map(); // language and kind → Intl.DateTimeFormat, made once

function localTime(iso) {
  if (!iso) return "";
  const date = new Date(iso);
  if (isNaN(date)) return iso;
  const sameDay = new Date().toDateString() === date.toDateString();
  const key = language + (sameDay ? " time" : " day");
  if (!formats.has(key)) {
    formats.set(key, new Intl.DateTimeFormat(language === "zh-Hant" ? "zh-TW" : "en-GB",
      sameDay ? { hour: "2-digit", minute: "2-digit", second: "2-digit" }
              : { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" }));
  }
  return formats.get(key).format(date);
}

function age(iso) {
  const seconds = Math.max(0, Math.round((Date.now() + clockOffset - new Date(iso).getTime()) / 1000));
  if (seconds < 120) return t("seconds", { n: seconds });
  if (seconds < 7200) return t("minutes", { n: Math.round(seconds / 60) });
  return t("hours", { n: Math.round(seconds / 3600) });
}

// ---- Talking to booth-hall.

function lock(key) {
  locked = key;
  for (const control of document.querySelectorAll("#command-form button, #command-form select, #command-form input"))
    control.disabled = true;
  showConnection();
}

async function api(path, options = {}) {
  const headers = Object.assign({ Authorization: "Bearer " + token }, options.headers || {});
  const response = await fetch(path, Object.assign({}, options, { headers, cache: "no-store" }));
  if (response.status === 401) {
    lock("wrongToken");
    throw new Error("unauthorised");
  }
  if (response.status === 429) {
    lock("shutOut");
    throw new Error("shut out");
  }
  return response;
}

function takeHead(news) {
  if (news.now) clockOffset = new Date(news.now).getTime() - Date.now();
  if (news.connection) connection = news.connection;
  if (typeof news.version === "number") version = news.version;
}

function takeWhole(whole) {
  takeHead(whole);
  const seen = new Set();
  for (const data of whole.booths) {
    seen.add(data.booth);
    putCard(data);
  }
  for (const id of [...cards.keys()]) if (!seen.has(id)) removeCard(id);
  commands = whole.commands || [];
  sortCards();
  refreshAll();
  if (!performance.getEntriesByName("hall-cards").length) {
    // The first cards drawn, and painted: marks that tests read.
    performance.mark("hall-cards");
    requestAnimationFrame(() => setTimeout(() => performance.mark("hall-painted")));
  }
}

function takeNews(news) {
  takeHead(news);
  let added = false;
  for (const data of news.booths || []) {
    added = added || !cards.has(data.booth);
    putCard(data);
  }
  for (const id of news.gone || []) removeCard(id);
  for (const [id, number] of Object.entries(news.thumbnails || {})) {
    const card = cards.get(id);
    if (!card) continue;
    card.data.thumbnail = number;
    if (card.visible) loadPicture(card);
  }
  for (const command of news.commands || []) {
    const index = commands.findIndex((c) => c.id === command.id);
    if (index >= 0) commands[index] = command;
    else commands.unshift(command);
  }
  commands = commands.slice(0, 20);
  if (added) sortCards();
  if ((news.booths || []).length || (news.commands || []).length || added) refreshSummary();
  else showConnection();
}

async function readWhole() {
  const whole = await (await api("/api/hall")).json();
  takeWhole(whole);
}

async function follow() {
  // What changed, one JSON object a line, for as long as the page is open.
  for (;;) {
    try {
      if (!streamLive) await readWhole();
      const response = await api("/api/events?since=" + version);
      if (!response.ok) throw new Error("HTTP " + response.status);
      streamLive = true;
      showConnection();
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
          if (!line.trim()) continue;
          const news = JSON.parse(line);
          if (news.reload) {
            streamLive = false;
            await readWhole();
            streamLive = true;
          } else if (news.whole) {
            takeWhole(news);
          } else {
            takeNews(news);
          }
        }
      }
    } catch (error) {
      if (locked) return;
    }
    streamLive = false;
    showConnection();
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
}

// ---- Cards.

function putCard(data) {
  let card = cards.get(data.booth);
  if (!card) {
    const item = element("li", "card");
    item.dataset.booth = data.booth;
    const heading = element("h3");
    const name = element("span", "name", data.booth);
    const state = element("span", "badge");
    const groups = element("span", "groups");
    heading.append(name, state, groups);
    const seen = element("p", "seen");
    const picture = element("img");
    picture.hidden = true;
    const open = element("p", "open");
    const show = element("p", "show");
    const guest = element("p", "guest");
    const late = element("p", "late");
    const error = element("p", "error");
    const alerts = element("ul", "card-alerts");
    const button = element("button");
    button.type = "button";
    button.addEventListener("click", () => aimAt("booth:" + data.booth));
    item.append(heading, seen, picture, open, show, guest, late, error, alerts, button);
    card = { element: item, parts: { state, groups, seen, picture, open, show, guest, late, error, alerts, button }, shown: 0, url: null };
    cards.set(data.booth, card);
    document.getElementById("booths").appendChild(item);
    pictureWatch.observe(picture);
  }
  card.data = data;
  drawCard(card);
}

function removeCard(id) {
  const card = cards.get(id);
  if (!card) return;
  pictureWatch.unobserve(card.parts.picture);
  if (card.url) URL.revokeObjectURL(card.url);
  card.element.remove();
  cards.delete(id);
}

function sortCards() {
  const list = document.getElementById("booths");
  for (const id of [...cards.keys()].sort()) list.appendChild(cards.get(id).element);
}

function drawCard(card) {
  const data = card.data;
  const parts = card.parts;
  const state = connection.up ? data.state : "unknown";
  card.element.classList.toggle("offline", state === "offline");
  card.element.classList.toggle("alerting", data.alerts.length > 0);
  parts.state.className = "badge " + state;
  setText(parts.state, t(state));
  if (parts.groups.dataset.key !== data.groups.join("\n")) {
    parts.groups.dataset.key = data.groups.join("\n");
    parts.groups.replaceChildren(...data.groups.map((group) => element("span", "badge group", group)));
  }
  setText(parts.seen, data.seen ? t("seenAgo", { age: age(data.seen) }) : t("neverSeen"));
  if (data.open === true) setText(parts.open, data.next_change ? t("openUntil", { time: localTime(data.next_change) }) : t("openAlways"));
  else if (data.open === false) setText(parts.open, data.next_change ? t("closedUntil", { time: localTime(data.next_change) }) : t("closedNoHours"));
  else setText(parts.open, "");
  if (data.show) {
    parts.show.textContent = t("showing", { caption: (data.show.caption || data.show.name) + " (" + data.show.name + ")" }) +
                             (data.show.cycle ? t("cycle", { n: data.show.cycle }) : "");
  } else {
    setText(parts.show, state === "online" ? t("noShow") : "");
  }
  setText(parts.guest, data.guest_title ? t("guest", { title: data.guest_title }) : "");
  if (data.late && data.late.presented > 0) {
    const share = (100 * data.late.late / data.late.presented).toFixed(2);
    const span = data.late.seconds < 120 ? t("seconds", { n: data.late.seconds }) : t("minutes", { n: Math.round(data.late.seconds / 60) });
    setText(parts.late, t("late", { span, late: data.late.late, presented: data.late.presented, share }));
  } else {
    setText(parts.late, "");
  }
  setText(parts.error, data.error ? t("lastError", { time: localTime(data.error.time), text: data.error.text }) : "");
  const alertKey = data.alerts.map(alertText).join("\n");
  if (parts.alerts.dataset.key !== alertKey) {
    parts.alerts.dataset.key = alertKey;
    parts.alerts.replaceChildren(...data.alerts.map((alert) => element("li", "alert " + alert.kind, alertText(alert))));
  }
  parts.picture.alt = t("thumbnail", { booth: data.booth });
  setText(parts.button, t("commandThis", { booth: data.booth }));
  if (card.visible) loadPicture(card);
}

function alertText(alert) {
  return alert.kind === "offline" ? t("alertOffline") : alert.text;
}

// ---- Thumbnails: fetched for the cards in view only, when a newer one came.

let picturesLoading = 0;
const pictureQueue = [];
const pictureWatch = new IntersectionObserver((entries) => {
  for (const entry of entries) {
    const card = cards.get(entry.target.closest(".card").dataset.booth);
    if (!card) continue;
    card.visible = entry.isIntersecting;
    if (card.visible) loadPicture(card);
  }
}, { rootMargin: "200px" });

function loadPicture(card) {
  if (!card.data.thumbnail || card.data.thumbnail === card.shown || card.queued) return;
  card.queued = true;
  pictureQueue.push(card);
  pumpPictures();
}

async function pumpPictures() {
  while (picturesLoading < 4 && pictureQueue.length) {
    const card = pictureQueue.shift();
    picturesLoading++;
    (async () => {
      const wanted = card.data.thumbnail;
      try {
        const response = await api("/api/thumbnail?booth=" + encodeURIComponent(card.data.booth) + "&n=" + wanted);
        if (response.ok && cards.get(card.data.booth) === card) {
          const url = URL.createObjectURL(await response.blob());
          card.parts.picture.src = url;
          card.parts.picture.hidden = false;
          if (card.url) URL.revokeObjectURL(card.url);
          card.url = url;
          card.shown = wanted;
        }
      } catch (error) {
        // The next news tries again.
      } finally {
        card.queued = false;
        picturesLoading--;
        pumpPictures();
      }
    })();
  }
}

// ---- The rest of the page.

function showConnection() {
  const line = document.getElementById("connection");
  let text;
  let cut = true;
  if (locked) text = t(locked);
  else if (!token) text = t("noToken");
  else if (!streamLive && version) text = t("lostHall");
  else if (!streamLive) text = t("connecting");
  else if (!connection.up) text = t("cutOff", { time: localTime(connection.since), why: connection.why || "-" });
  else {
    text = t("connected");
    cut = false;
  }
  setText(line, text);
  line.classList.toggle("cut", cut);
}

function refreshAll() {
  for (const card of cards.values()) drawCard(card);
  refreshSummary();
}

// Everything but the cards themselves: the connection, the counts, the alerts, the choices.
function refreshSummary() {
  showConnection();
  const groups = new Set();
  let online = 0, offline = 0, closed = 0;
  const alerts = [];
  for (const [id, card] of cards) {
    for (const group of card.data.groups) groups.add(group);
    if (card.data.state === "online") online++;
    if (card.data.state === "offline") offline++;
    if (card.data.open === false) closed++;
    for (const alert of card.data.alerts) alerts.push([id, alert]);
  }
  setText(document.getElementById("summary"), t("summary", { booths: cards.size, online, offline, closed }));
  const heading = document.getElementById("alerts-heading");
  setText(heading, alerts.length ? t("alertsSome", { count: alerts.length }) : t("alertsNone"));
  document.getElementById("alerts-box").classList.toggle("raised", alerts.length > 0);
  const listed = alerts.slice(0, 200).map(([id, alert]) => [alert.kind, id + ": " + alertText(alert)]);
  const key = JSON.stringify(listed);
  const list = document.getElementById("alerts");
  if (list.dataset.key !== key) {
    list.dataset.key = key;
    list.replaceChildren(...listed.map(([kind, text]) => element("li", "alert " + kind, text)));
  }
  fillSelect(document.getElementById("group-filter"), [["", t("allGroups")], ...[...groups].sort().map((g) => [g, g])]);
  fillSelect(document.getElementById("target"), [["all", t("allTarget")],
    ...[...groups].sort().map((g) => ["group:" + g, t("groupTarget", { name: g })]),
    ...[...cards.keys()].map((id) => ["booth:" + id, t("boothTarget", { name: id })])]);
  filter();
  drawCommands();
}

// Puts the options in a select, keeping what was chosen.
function fillSelect(select, options) {
  const chosen = select.value;
  const same = select.options.length === options.length &&
               options.every(([value, text], i) => select.options[i].value === value && select.options[i].text === text);
  if (!same) {
    select.replaceChildren(...options.map(([value, text]) => {
      const option = element("option", "", text);
      option.value = value;
      return option;
    }));
  }
  if ([...select.options].some((o) => o.value === chosen)) select.value = chosen;
}

function filter() {
  const group = document.getElementById("group-filter").value;
  const state = document.getElementById("state-filter").value;
  for (const card of cards.values()) {
    const data = card.data;
    let shown = !group || data.groups.includes(group);
    if (state === "offline") shown = shown && data.state === "offline";
    if (state === "closed") shown = shown && data.open === false;
    if (state === "errors") shown = shown && (data.alerts.length > 0 || Boolean(data.error));
    if (card.element.hidden !== !shown) card.element.hidden = !shown;
  }
}

function expected(target) {
  const ids = [];
  for (const [id, card] of cards) {
    if (card.data.state !== "online") continue;
    if (target === "all" || target === "booth:" + id || (target.startsWith("group:") && card.data.groups.includes(target.slice(6))))
      ids.push(id);
  }
  return ids;
}

function drawCommands() {
  const rows = commands.map((command) => {
    const target = command.target === "all" ? t("allTarget")
                 : command.target.startsWith("group:") ? t("groupTarget", { name: command.target.slice(6) })
                 : t("boothTarget", { name: command.target.slice(6) });
    const answered = new Set([...command.carried, ...command.refused.map((r) => r.booth)]);
    const silent = expected(command.target).filter((id) => !answered.has(id));
    return {
      id: command.id,
      head: localTime(command.sent) + " · " + target + " · " + command.command +
            (command.at ? " · " + t("at", { time: localTime(command.at) }) : "") + " · " + command.id,
      broker: command.broker_refused ? t("brokerRefused", { why: command.broker_refused }) : "",
      carried: t("carried", { count: command.carried.length, names: command.carried.join(", ") }),
      refused: command.refused.length ? t("refused", { count: command.refused.length }) : "",
      reasons: command.refused.map((r) => r.booth + ": " + r.why),
      waiting: silent.length ? t("waiting", { count: silent.length, names: silent.slice(0, 20).join(", ") }) : "",
    };
  });
  const list = document.getElementById("commands");
  const key = JSON.stringify(rows);
  if (list.dataset.key === key) return;
  list.dataset.key = key;
  list.replaceChildren(...rows.map((row) => {
    const item = element("li");
    item.append(element("div", "", row.head));
    const answers = element("div", "answers");
    answers.dataset.id = row.id;
    if (row.broker) answers.append(element("div", "refused", row.broker));
    answers.append(element("div", "carried", row.carried));
    if (row.refused) {
      const refused = element("div", "refused", row.refused);
      const reasons = element("ul");
      reasons.append(...row.reasons.map((text) => element("li", "", text)));
      refused.append(reasons);
      answers.append(refused);
    }
    if (row.waiting) answers.append(element("div", "waiting", row.waiting));
    item.append(answers);
    return item;
  }));
}

function aimAt(target) {
  const box = document.getElementById("command-box");
  box.open = true;
  document.getElementById("target").value = target;
  box.scrollIntoView({ block: "start" });
  document.getElementById("verb").focus();
}

function chooseVerb() {
  const verb = document.getElementById("verb").value;
  document.getElementById("show-field").hidden = verb !== "play";
  document.getElementById("title-field").hidden = verb !== "guest" && !(verb === "play" && document.getElementById("show").value === "guest");
}

async function sendCommand(event) {
  event.preventDefault();
  const verb = document.getElementById("verb").value;
  const title = document.getElementById("title").value;
  let command;
  if (verb === "play") {
    const show = document.getElementById("show").value;
    command = { command: "play", show };
    if (show === "guest" && title) command.title = title;
  } else if (verb === "guest") command = { command: "guest", title };
  else if (verb === "repeat-on") command = { command: "repeat", on: true };
  else if (verb === "repeat-off") command = { command: "repeat", on: false };
  else command = { command: "stop" };
  const body = { target: document.getElementById("target").value, command };
  const at = document.getElementById("at").value;
  if (at) body.at = at;
  const said = document.getElementById("sent");
  try {
    const response = await api("/api/command", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
    const answer = await response.json();
    said.textContent = answer.ok ? t("sentAs", { id: answer.id }) : t("notSent", { why: answer.error });
  } catch (error) {
    if (!locked) said.textContent = t("notSent", { why: error.message });
  }
}

function applyLanguage() {
  document.documentElement.lang = language;
  document.title = t("title");
  for (const item of document.querySelectorAll("[data-text]")) item.textContent = t(item.dataset.text);
  const button = document.getElementById("language");
  const other = language === "en" ? "zh-Hant" : "en";
  button.textContent = TEXTS[language].language;
  button.lang = other;
  const shows = document.getElementById("show");
  fillSelect(shows, SHOWS.map(([name, caption]) => [name, caption + " (" + name + ")"]));
  refreshAll();
}

function start() {
  document.getElementById("language").addEventListener("click", () => {
    language = language === "en" ? "zh-Hant" : "en";
    localStorage.setItem("hall-language", language);
    applyLanguage();
  });
  document.getElementById("verb").addEventListener("change", chooseVerb);
  document.getElementById("show").addEventListener("change", chooseVerb);
  document.getElementById("command-form").addEventListener("submit", sendCommand);
  document.getElementById("group-filter").addEventListener("change", filter);
  document.getElementById("state-filter").addEventListener("change", filter);
  applyLanguage();
  chooseVerb();
  if (!token) {
    lock("noToken");
    return;
  }
  // The ages go on between news.
  setInterval(() => {
    for (const card of cards.values())
      if (card.visible && card.data.seen && !card.element.hidden) card.parts.seen.textContent = t("seenAgo", { age: age(card.data.seen) });
  }, 1000);
  follow();
}

start();

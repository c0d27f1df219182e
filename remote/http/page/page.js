// The booth's control page: everything goes through fetch with the token from the address's
// fragment (#token=…), which the browser never sends to a server.
"use strict";

const token = new URLSearchParams(location.hash.slice(1)).get("token") || "";
const statusLine = document.getElementById("status");
const thumbnail = document.getElementById("thumbnail");
let thumbnailUrl = null;
let refreshing = false;

function say(text, isError) {
  statusLine.textContent = text;
  statusLine.classList.toggle("error", Boolean(isError));
}

function controls() {
  return document.querySelectorAll("button, input, select");
}

function lock(why) {
  for (const control of controls()) control.disabled = true;
  say(why, true);
}

async function api(path, options = {}) {
  const headers = Object.assign({ Authorization: "Bearer " + token }, options.headers || {});
  const response = await fetch(path, Object.assign({}, options, { headers, cache: "no-store" }));
  if (response.status === 401) {
    lock("The token in this page's address is wrong: open the address the booth gives (booth --control-url).");
    throw new Error("unauthorised");
  }
  if (response.status === 429) {
    lock("Too many wrong tokens from this device: wait a minute.");
    throw new Error("shut out");
  }
  return response;
}

async function send(command) {
  try {
    const response = await api("/api/command", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(command),
    });
    const answer = await response.json();
    if (!answer.ok) say("Refused: " + answer.error, true);
  } catch (error) {
    if (error.message !== "unauthorised" && error.message !== "shut out") say("The booth did not answer: " + error.message, true);
  }
}

function describe(status) {
  const parts = [];
  if (status.show) {
    parts.push("Showing " + status.show.caption + " (started by " + status.show.started_by +
               (status.show.cycle ? ", cycle " + status.show.cycle : "") + ")");
  } else {
    parts.push("No show runs");
  }
  if (status.playlist) parts.push("playlist " + status.playlist.list + ", item " + status.playlist.position + " of " + status.playlist.length);
  parts.push("Repeat " + (status.repeat ? "on" : "off"));
  if (status.queue.length) parts.push(status.queue.length + " waiting");
  return parts.join(" · ");
}

function showStatus(status) {
  say(describe(status), false);
  document.getElementById("repeat").checked = status.repeat;
  refreshThumbnail();
}

async function refreshThumbnail() {
  if (refreshing) return;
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

async function follow() {
  // The status at each change, one JSON object a line, for as long as the page is open.
  for (;;) {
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
          if (line.trim()) showStatus(JSON.parse(line));
        }
      }
    } catch (error) {
      if (error.message === "unauthorised" || error.message === "shut out") return;
      say("Lost the booth; trying again…", true);
    }
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
}

function option(select, value, text) {
  const item = document.createElement("option");
  item.value = value;
  item.textContent = text;
  select.appendChild(item);
}

async function start() {
  if (!token) {
    lock("No token: open the address the booth gives, with #token=… at its end (booth --control-url).");
    return;
  }
  let info;
  try {
    info = await (await api("/api/info")).json();
  } catch (error) {
    if (error.message !== "unauthorised" && error.message !== "shut out") say("The booth did not answer: " + error.message, true);
    return;
  }
  const shows = document.getElementById("shows");
  for (const show of info.shows) {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = show.caption;
    button.dataset.show = show.name;
    button.setAttribute("aria-label", show.caption + " (" + show.name + ")");
    button.addEventListener("click", () => send({ command: "play", show: show.name }));
    shows.appendChild(button);
  }
  document.getElementById("repeat-caption").textContent = info.repeat_caption;
  const titles = document.getElementById("guest-titles");
  for (const title of info.guests) option(titles, title, title);
  const faces = document.getElementById("font-face");
  for (const face of info.faces) option(faces, face, face);
  const colours = document.getElementById("font-color");
  for (const colour of info.colors) option(colours, colour, colour);

  document.getElementById("repeat").addEventListener("change", (event) => send({ command: "repeat", on: event.target.checked }));
  document.getElementById("stop").addEventListener("click", () => send({ command: "stop" }));
  document.getElementById("guest-new").addEventListener("click", () =>
    send({ command: "guest", title: document.getElementById("guest-title").value }));
  document.getElementById("font-apply").addEventListener("click", () =>
    send({
      command: "font",
      face: faces.value,
      height: -Math.abs(parseInt(document.getElementById("font-height").value, 10) || 21),
      color: colours.value,
    }));

  try {
    const status = await (await api("/api/status")).json();
    showStatus(status);
    if (status.font) {
      // The face in effect may be a name the system maps to another face: offered all the same.
      if (!info.faces.includes(status.font.face)) option(faces, status.font.face, status.font.face);
      faces.value = status.font.face;
      colours.value = status.font.color;
      document.getElementById("font-height").value = Math.abs(status.font.height);
    }
  } catch (error) {
    return;
  }
  setInterval(refreshThumbnail, 1000);
  follow();
}

start();

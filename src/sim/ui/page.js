'use strict';

// Shows the simulator's deployments, polled from api/deployments.
// Everything that comes from the service goes in as text, never as markup.

const POLL_INTERVAL_MS = 500;
const PHASE_NAMES = ['rampup', 'test', 'rampdown'];
const MAX_SQUARES = 1000; // a nonsense size must not stall the page
const ASK_FOR_TOKEN = 'This simulator accepts only its own tokens: enter one.';
const TOKEN_REFUSED = 'That token was not accepted.';

const STATUS_LOOK = {
  IN_PROGRESS: { className: 'status-in-progress', marked: false },
  PAUSED: { className: 'status-paused', marked: true },
  COMPLETED: { className: 'status-completed', marked: false },
  ABORTING: { className: 'status-aborting', marked: true },
  ABORTED: { className: 'status-aborted', marked: true },
  FAILED: { className: 'status-failed', marked: true },
};
const OTHER_STATUS = { className: 'status-other', marked: false };
const STATUS_CLASSES = Object.values(STATUS_LOOK).map(look => look.className)
  .concat(OTHER_STATUS.className);

let token = null; // only ever here: never stored, never in the URL
const cards = new Map(); // deployment id -> { article, parts }
const spaces = new Map(); // space GUID -> { section, count, list }

const byId = id => document.getElementById(id);

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function setText(node, value) {
  const text = value === undefined || value === null ? '' : String(value);
  if (node.textContent !== text) node.textContent = text;
}

// Writes only what changed, so a poll with the same answer leaves the page untouched.
function setAttribute(node, name, value) {
  if (node.getAttribute(name) !== value) node.setAttribute(name, value);
}

function setHidden(node, hidden) {
  if (node.hidden !== hidden) node.hidden = hidden;
}

function sizeOf(value) {
  const number = Math.floor(Number(value));
  return Number.isFinite(number) && number > 0 ? number : 0;
}

function percentOf(value) {
  const number = Number(value);
  return Number.isFinite(number) ? Math.min(100, Math.max(0, number)) : 0;
}

// ---- building a card once per deployment id ----

function buildFacts(parts) {
  const facts = element('dl', 'facts');
  const rows = [['phase', 'phase'], ['time remaining', 'remaining'], ['transition', 'transition'],
    ['algorithm', 'algorithm'], ['routes', 'routes']];
  for (const [title, className] of rows) {
    const fact = facts.appendChild(element('div', 'fact fact-' + className));
    fact.append(element('dt', null, title));
    parts[className] = fact.appendChild(element('dd', className));
  }
  return facts;
}

function buildPhaseBar(name) {
  const bar = element('div', 'phase-bar');
  bar.dataset.phase = name;
  bar.append(element('span', 'phase-name', name));
  const track = bar.appendChild(element('div', 'phase-track'));
  track.setAttribute('role', 'progressbar');
  track.setAttribute('aria-valuemin', '0');
  track.setAttribute('aria-valuemax', '100');
  const fill = track.appendChild(element('div', 'phase-fill'));
  const text = bar.appendChild(element('span', 'phase-text'));
  return { bar, track, fill, text };
}

function buildGroup(role) {
  const group = element('div', 'group ' + role);
  const head = group.appendChild(element('div', 'group-head'));
  head.append(element('span', 'group-role', role));
  const label = head.appendChild(element('span', 'group-label'));
  const count = head.appendChild(element('span', 'count'));
  const instances = group.appendChild(element('div', 'instances'));
  return { group, label, count, instances };
}

function buildCard(id) {
  const article = element('article', 'deployment');
  article.dataset.id = id;
  const parts = {};
  const head = article.appendChild(element('header', 'card-head'));
  parts.label = head.appendChild(element('h3', 'label'));
  parts.status = head.appendChild(element('span', 'status'));
  parts.id = article.appendChild(element('p', 'id'));
  parts.description = article.appendChild(element('p', 'description'));
  article.append(buildFacts(parts));

  const phases = article.appendChild(element('div', 'phases'));
  parts.phaseBars = PHASE_NAMES.map(buildPhaseBar);
  parts.phaseBars.forEach(phaseBar => phases.append(phaseBar.bar));

  const groups = article.appendChild(element('div', 'groups'));
  parts.original = buildGroup('original');
  parts.successor = buildGroup('successor');
  groups.append(parts.original.group, parts.successor.group);

  parts.messages = article.appendChild(element('ul', 'messages'));
  return { article, parts };
}

// ---- updating a card in place ----

function updatePhases(phaseBars, phases) {
  const list = Array.isArray(phases) ? phases : [];
  phaseBars.forEach((phaseBar, index) => {
    const phase = list.find(entry => entry && entry.name === PHASE_NAMES[index]) || {};
    const state = phase.state === undefined ? 'missing' : String(phase.state);
    const percent = percentOf(phase.percent);
    setAttribute(phaseBar.bar, 'data-state', state);
    phaseBar.fill.style.width = percent + '%';
    setAttribute(phaseBar.track, 'aria-valuenow', String(Math.round(percent)));
    setText(phaseBar.text, phase.text);
  });
}

function drawInstances(container, size, running) {
  const total = Math.min(size, MAX_SQUARES);
  while (container.children.length < total) container.append(element('span', 'instance'));
  while (container.children.length > total) container.lastChild.remove();
  Array.from(container.children).forEach((square, index) => {
    square.classList.toggle('up', index < running);
  });
}

function updateGroup(group, data, countText, total) {
  setText(group.label, data.label);
  setText(group.count, countText);
  group.group.classList.toggle('unmapped', data.mapped === false);
  drawInstances(group.instances, total, sizeOf(data.current_size));
}

// Both rows get the same number of squares, so the move from one to the other shows.
function updateGroups(parts, original, successor) {
  const before = original || {};
  const after = successor || {};
  const total = Math.max(sizeOf(before.initial_size), sizeOf(before.current_size),
    sizeOf(after.current_size));
  const originalCount = `${sizeOf(before.current_size)} of ${sizeOf(before.initial_size)}`;
  updateGroup(parts.original, before, originalCount, total);
  updateGroup(parts.successor, after, String(sizeOf(after.current_size)), total);
}

function messageText(message) {
  if (typeof message === 'string') return message;
  if (message && typeof message === 'object') {
    return String(message.message || message.text || JSON.stringify(message));
  }
  return String(message);
}

function updateMessages(list, messages) {
  const texts = Array.isArray(messages) ? messages.map(messageText) : [];
  const shown = Array.from(list.children, item => item.textContent);
  if (shown.length === texts.length && shown.every((text, i) => text === texts[i])) return;
  list.replaceChildren(...texts.map(text => element('li', null, text)));
}

function updateCard({ article, parts }, deployment) {
  const look = STATUS_LOOK[deployment.status] || OTHER_STATUS;
  for (const className of STATUS_CLASSES) {
    article.classList.toggle(className, className === look.className);
  }
  article.classList.toggle('marked', look.marked);
  setText(parts.label, deployment.label);
  setText(parts.status, deployment.status_text);
  setText(parts.id, deployment.id);
  setText(parts.description, deployment.description);
  setText(parts.phase, deployment.phase);
  setText(parts.remaining, deployment.time_remaining);
  setText(parts.routes, Array.isArray(deployment.routes) ? deployment.routes.join(', ') : '');
  setText(parts.algorithm, deployment.algorithm);
  setText(parts.transition, deployment.manual === true ? 'manual' : 'automatic');
  updatePhases(parts.phaseBars, deployment.phases);
  updateGroups(parts, deployment.original, deployment.successor);
  updateMessages(parts.messages, deployment.status_messages);
}

// ---- the list of spaces ----

function buildSpace(guid) {
  const section = element('section', 'space');
  section.dataset.space = guid;
  const heading = section.appendChild(element('h2', 'space-heading'));
  // The space between id and count is for readers of the text; the layout spaces them itself.
  heading.append(element('span', 'space-word', 'space '), element('span', 'space-id', guid), ' ');
  const count = heading.appendChild(element('span', 'space-count'));
  const list = section.appendChild(element('div', 'space-deployments'));
  return { section, count, list };
}

function placeAt(parent, node, index) {
  const current = parent.children[index] || null;
  if (current !== node) parent.insertBefore(node, current);
}

function removeUnlisted(listed) {
  const spaceIds = new Set(listed.map(space => space.guid));
  const deploymentIds = new Set(listed.flatMap(space => space.deployments.map(d => String(d.id))));
  for (const [guid, space] of spaces) {
    if (!spaceIds.has(guid)) { space.section.remove(); spaces.delete(guid); }
  }
  for (const [id, card] of cards) {
    if (!deploymentIds.has(id)) { card.article.remove(); cards.delete(id); }
  }
}

function showTimeScale(scale) {
  const known = scale !== undefined && scale !== null && scale !== '';
  const unit = String(scale) === '1' ? 'simulated second' : 'simulated seconds';
  setText(byId('time-scale'), known ? `time scale: 1 real second = ${scale} ${unit}` : '');
}

const isRecord = value => value !== null && typeof value === 'object';

function listedSpaces(answer) {
  return answer.spaces.filter(isRecord).map(space => ({
    guid: String(space.space),
    total: Number(space.total),
    deployments: (Array.isArray(space.deployments) ? space.deployments : []).filter(isRecord),
  }));
}

function render(answer) {
  showTimeScale(answer.time_scale);
  const listed = listedSpaces(answer);
  removeUnlisted(listed);
  const root = byId('deployments');
  listed.forEach((data, spaceIndex) => {
    if (!spaces.has(data.guid)) spaces.set(data.guid, buildSpace(data.guid));
    const space = spaces.get(data.guid);
    placeAt(root, space.section, spaceIndex);
    const shown = data.deployments.length;
    setText(space.count, data.total > shown ? `${shown} of ${data.total}` : '');
    data.deployments.forEach((deployment, index) => {
      const id = String(deployment.id);
      if (!cards.has(id)) cards.set(id, buildCard(id));
      placeAt(space.list, cards.get(id).article, index);
      updateCard(cards.get(id), deployment);
    });
  });
  setHidden(byId('empty'), cards.size > 0);
}

function clearDeployments() {
  byId('deployments').replaceChildren();
  spaces.clear();
  cards.clear();
  setHidden(byId('empty'), true);
}

// ---- polling ----

function deploymentsUrl() {
  const space = new URLSearchParams(window.location.search).get('space');
  return space ? 'api/deployments?space=' + encodeURIComponent(space) : 'api/deployments';
}

function showError(message) {
  setText(byId('error'), message);
  setHidden(byId('error'), false);
  document.body.classList.add('offline');
}

function hideError() {
  setHidden(byId('error'), true);
  document.body.classList.remove('offline');
}

function askForToken(message) {
  clearDeployments();
  hideError();
  setText(byId('token-message'), message);
  document.body.classList.add('waiting');
  setHidden(byId('token-form'), false);
  byId('token').value = '';
  byId('token').focus();
}

// Answers whether to keep polling: not while the page waits for a token.
async function pollOnce() {
  const headers = token === null ? {} : { Authorization: 'Bearer ' + token };
  let response;
  try {
    response = await fetch(deploymentsUrl(), { headers, cache: 'no-store' });
  } catch (failure) {
    showError('No answer from the simulator; trying again.');
    return true;
  }
  if (response.status === 401) {
    askForToken(token === null ? ASK_FOR_TOKEN : TOKEN_REFUSED);
    token = null;
    return false;
  }
  if (!response.ok) {
    showError(`The simulator answered ${response.status} ${response.statusText}`.trim() + '.');
    return true;
  }
  let answer;
  try {
    answer = await response.json();
  } catch (failure) {
    showError('The simulator\'s answer is not JSON.');
    return true;
  }
  if (!answer || !Array.isArray(answer.spaces)) {
    showError('The simulator\'s answer has no list of spaces.');
    return true;
  }
  hideError();
  render(answer);
  return true;
}

async function poll() {
  let again = true;
  try {
    again = await pollOnce();
  } catch (failure) {
    showError('The page could not show the simulator\'s answer.');
  }
  if (again) window.setTimeout(poll, POLL_INTERVAL_MS);
}

function submitToken(event) {
  event.preventDefault();
  const value = byId('token').value.trim();
  if (!value) {
    byId('token').focus();
    return;
  }
  // A header cannot carry anything else; the service would refuse it anyway.
  if (!/^[\x21-\x7e]+$/.test(value)) {
    askForToken(TOKEN_REFUSED);
    return;
  }
  token = value;
  byId('token').value = '';
  setHidden(byId('token-form'), true);
  document.body.classList.remove('waiting');
  poll();
}

byId('token-form').addEventListener('submit', submitToken);
poll();

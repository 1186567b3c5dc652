// The runs table of a lorvenk report: sorting by a column, the filter, and each run's bands.
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('run-data').textContent);
  var table = document.getElementById('runs');
  var filter = document.getElementById('filter');
  var shown = document.getElementById('shown');
  var heads = table.tHead.rows[0].cells;
  var bodies = Array.prototype.slice.call(table.tBodies);
  var columns = heads.length;
  var sortKeys = [];
  var haystacks = null;
  var sorted = { column: -1, descending: false };

  // A cell's number: "-inf dB" is an infinity; "none" and "-" are null.
  function numberOf(text) {
    if (text.indexOf('inf dB') >= 0) return text.charAt(0) === '-' ? -Infinity : Infinity;
    var v = parseFloat(text);
    return isNaN(v) ? null : v;
  }

  // Where a key goes whichever the direction: finite figures sorted, then infinite ones, then
  // those that do not exist.
  function rankOf(key) {
    if (key === null) return 2;
    return typeof key === 'number' && !isFinite(key) ? 1 : 0;
  }

  // The key of every run in a column: a number, null (shown as "none" or "-": last), or text.
  function keysOf(column) {
    if (sortKeys[column]) return sortKeys[column];
    var numeric = heads[column].getAttribute('data-sort') === 'number';
    var keys = new Array(bodies.length);
    for (var i = 0; i < bodies.length; i++) {
      var text = bodies[i].rows[0].cells[column].textContent;
      keys[i] = numeric ? numberOf(text) : text;
    }
    sortKeys[column] = keys;
    return keys;
  }

  function sortBy(column) {
    var descending = sorted.column === column ? !sorted.descending : false;
    var keys = keysOf(column);
    var order = new Array(bodies.length);
    for (var i = 0; i < order.length; i++) order[i] = i;
    order.sort(function (a, b) {
      var x = keys[a], y = keys[b];
      var rx = rankOf(x), ry = rankOf(y);
      if (rx !== ry) return rx - ry;
      if (rx === 2) return a - b;
      if (x < y) return descending ? 1 : -1;
      if (x > y) return descending ? -1 : 1;
      return a - b;
    });
    var fragment = document.createDocumentFragment();
    for (var k = 0; k < order.length; k++) fragment.appendChild(bodies[order[k]]);
    table.appendChild(fragment);
    if (sorted.column >= 0) heads[sorted.column].removeAttribute('aria-sort');
    heads[column].setAttribute('aria-sort', descending ? 'descending' : 'ascending');
    sorted = { column: column, descending: descending };
  }

  table.tHead.addEventListener('click', function (event) {
    var th = event.target.closest('th');
    if (th && th.parentNode === table.tHead.rows[0]) sortBy(th.cellIndex);
  });

  // File names and tags, as the page shows them.
  function buildHaystacks() {
    var names = [];
    for (var c = 0; c < columns; c++) {
      if (heads[c].hasAttribute('data-filter')) names.push(c);
    }
    haystacks = new Array(bodies.length);
    for (var i = 0; i < bodies.length; i++) {
      var cells = bodies[i].rows[0].cells;
      var text = '';
      for (var n = 0; n < names.length; n++) text += cells[names[n]].textContent + '\n';
      haystacks[i] = text.toLowerCase();
    }
  }

  function applyFilter() {
    if (haystacks === null) buildHaystacks();
    var needle = filter.value.toLowerCase();
    var count = 0;
    for (var i = 0; i < bodies.length; i++) {
      var match = needle === '' || haystacks[i].indexOf(needle) >= 0;
      if (bodies[i].hidden === match) bodies[i].hidden = !match;
      if (match) count++;
    }
    shown.textContent = count + ' of ' + bodies.length + ' runs shown';
  }
  filter.addEventListener('input', applyFilter);

  // Figures come as the page's cells show them; null where a figure does not exist.
  function figureText(v) {
    return v === null || v === undefined ? 'none' : v;
  }

  function cell(row, text, className) {
    var td = document.createElement(row.parentNode && row.parentNode.tagName === 'THEAD' ? 'th' : 'td');
    td.textContent = text;
    if (className) td.className = className;
    row.appendChild(td);
    return td;
  }

  // The bands of run `index`: edges and every figure; with a baseline, its figure and the
  // difference.
  function detailOf(index) {
    var run = data.runs[index];
    var edges = data.tables[run.t];
    var inner = document.createElement('table');
    inner.className = 'bands';
    var head = inner.createTHead().insertRow();
    var names = ['band', 'low_hz', 'high_hz'].concat(data.figures);
    if (run.c) names = names.concat(['baseline ' + data.figures[data.figure], 'difference', 'tolerance']);
    for (var n = 0; n < names.length; n++) cell(head, names[n]);
    var body = inner.createTBody();
    for (var b = 0; b < edges.length; b++) {
      var row = body.insertRow();
      var band = edges[b][0];
      cell(row, String(band));
      cell(row, edges[b][1]);
      cell(row, edges[b][2]);
      for (var f = 0; f < data.figures.length; f++) {
        cell(row, figureText(run.f[b][f]), f === data.figure ? 'shown' : '');
      }
      if (run.c) {
        var c = run.c[b];
        cell(row, figureText(c[0]));
        cell(row, figureText(c[1]), c[2] ? 'beyond' : '');
        cell(row, data.tolerance[Math.min(band, data.tolerance.length - 1)]);
      }
    }
    var tr = document.createElement('tr');
    tr.className = 'detail';
    var td = document.createElement('td');
    td.colSpan = columns;
    td.appendChild(inner);
    tr.appendChild(td);
    return tr;
  }

  table.addEventListener('click', function (event) {
    var button = event.target.closest('button.open');
    if (!button) return;
    var body = button.closest('tbody');
    var open = button.getAttribute('aria-expanded') === 'true';
    if (open) {
      body.rows[1].remove();
    } else {
      body.appendChild(detailOf(Number(body.getAttribute('data-run'))));
    }
    button.setAttribute('aria-expanded', open ? 'false' : 'true');
  });

  applyFilter();
})();

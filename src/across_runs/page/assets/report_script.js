// The page of a lorvenk report: the runs table and the heatmap, built from the embedded data
// with only the rows near the view drawn; sorting by a column, the filter, and each run's bands.
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('run-data').textContent);
  var tables = data.tables;
  var folders = data.folders;
  var baseline = data.baseline;
  var count = data.count;
  var NAMES = data.grouped ? 5 : 4; // #, reference, processed, tags and the group
  var OVERSCAN = 100; // rows drawn beyond the view on each side
  // Up to these many rows a table or a heatmap is drawn whole; only larger ones draw the rows
  // near the view alone.
  var WHOLE_TABLE = 1000;
  var WHOLE_HEATMAP = 2000;

  // Figures come as millionths of a dB in 32-bit numbers, these standing for the rest.
  var NONE = -2147483648;
  var MINUS_INFINITY = NONE + 1;
  var NOT_A_NUMBER = NONE + 2;
  var MINUS_ZERO = NONE + 3;
  var EXACT = NONE + 4; // its text is in the list beside
  var PLUS_INFINITY = 2147483647;

  function numbersOf(base64) {
    var bytes = atob(base64);
    var out = new Int32Array(bytes.length >> 2);
    for (var i = 0, j = 0; i < out.length; i++, j += 4) {
      out[i] = bytes.charCodeAt(j) | bytes.charCodeAt(j + 1) << 8 |
               bytes.charCodeAt(j + 2) << 16 | bytes.charCodeAt(j + 3) << 24;
    }
    return out;
  }

  // A figure's text as the results entry prints it, "%+.6f"; "none" where it does not exist,
  // and an infinite one as "-inf dB".
  function textOf(v, exact) {
    if (v === NONE) return 'none';
    if (v === MINUS_INFINITY) return '-inf dB';
    if (v === PLUS_INFINITY) return '+inf dB';
    if (v === NOT_A_NUMBER) return 'nan';
    if (v === MINUS_ZERO) return '-0.000000';
    if (v === EXACT) return exact;
    var size = Math.abs(v);
    var fraction = String(size % 1000000);
    return (v < 0 ? '-' : '+') + Math.floor(size / 1000000) + '.' +
        '000000'.slice(fraction.length) + fraction;
  }

  // Its value: a number, an infinity, NaN, or null where it does not exist.
  function valueOf(v, exact) {
    if (v === NONE) return null;
    if (v === MINUS_INFINITY) return -Infinity;
    if (v === PLUS_INFINITY) return Infinity;
    if (v === NOT_A_NUMBER) return NaN;
    if (v === MINUS_ZERO) return 0;
    if (v === EXACT) return parseFloat(exact);
    return v / 1000000;
  }

  var figures = numbersOf(data.f);
  var present = data.present;
  var sent = present.length;
  var shownFigure = present.indexOf(data.figure);
  var differences = baseline ? numbersOf(data.d) : null;
  // Where each run's bands start in the lists.
  var first = new Int32Array(count + 1);
  for (var fi = 0; fi < count; fi++) first[fi + 1] = first[fi] + tables[data.t[fi]].bands.length;
  var unpaired = {};
  if (baseline) data.u.forEach(function (i) { unpaired[i] = true; });
  var beyondBands = {};
  if (baseline) {
    for (var xi = 0; xi < data.x.length; xi += 2) {
      (beyondBands[data.x[xi]] = beyondBands[data.x[xi]] || {})[data.x[xi + 1]] = true;
    }
  }

  function bandCount(i) { return first[i + 1] - first[i]; }
  function paired(i) { return baseline && !unpaired[i]; }
  function beyondOf(i) { return beyondBands[i] || {}; }
  function beyondCount(i) { return Object.keys(beyondOf(i)).length; }

  // Figure f (an index into data.figures) of band b of run i: its text and its value.
  function figureAt(i, b, f) {
    var k = present.indexOf(f);
    if (k < 0) return { text: 'none', value: null };
    var place = (first[i] + b) * sent + k;
    var v = figures[place];
    var exact = v === EXACT ? data.fx[place] : '';
    return { text: textOf(v, exact), value: valueOf(v, exact) };
  }

  function shownAt(i, b) {
    var place = (first[i] + b) * sent + shownFigure;
    var v = figures[place];
    return v === EXACT ? valueOf(v, data.fx[place]) : valueOf(v);
  }

  function shownText(i, b) {
    var place = (first[i] + b) * sent + shownFigure;
    return textOf(figures[place], data.fx[place]);
  }

  function differenceAt(i, b) {
    var place = first[i] + b;
    var v = differences[place];
    var exact = v === EXACT ? data.dx[place] : '';
    return { text: textOf(v, exact), value: valueOf(v, exact), raw: v };
  }

  // The baseline's figure: the figure less the difference, or as sent where that does not
  // give it back.
  function baselineText(i, b) {
    var given = data.w[i + ',' + b];
    if (given !== undefined) return given;
    var place = (first[i] + b) * sent + shownFigure;
    return textOf(figures[place] - differences[first[i] + b]);
  }

  function finite(v) {
    return typeof v === 'number' && isFinite(v);
  }

  function bandName(t, b) {
    var band = tables[t].bands[b];
    return 'band ' + band[0] + ' (' + band[1] + '-' + band[2] + ' Hz)';
  }

  // What a band's cell and the heatmap show: the difference with a baseline, else the figure.
  function cellValue(i, b) {
    return baseline ? (paired(i) ? differenceAt(i, b).value : null) : shownAt(i, b);
  }

  // The symmetric limit of a band table's colour scale: the largest finite value in size.
  var limits = tables.map(function () { return 0; });
  for (var li = 0; li < count; li++) {
    if (baseline && !paired(li)) continue;
    var lt = data.t[li];
    for (var lb = 0; lb < bandCount(li); lb++) {
      var lv = cellValue(li, lb);
      if (finite(lv) && Math.abs(lv) > limits[lt]) limits[lt] = Math.abs(lv);
    }
  }
  limits = limits.map(function (l) { return l > 0 ? l : 1; });

  // The diverging scale: blue below 0, white at 0, red above; `strength` from 0 to 1.
  var LOW = [33, 102, 172];
  var HIGH = [178, 24, 43];
  function colourOf(v, limit, strength) {
    if (v === null || v === undefined || isNaN(v)) return '#d9d9d9';
    var s = Math.min(Math.abs(v) / limit, 1);
    var end = v < 0 ? LOW : HIGH;
    s *= strength;
    var c = [0, 1, 2].map(function (k) { return Math.round(255 + (end[k] - 255) * s); });
    return 'rgb(' + c.join(',') + ')';
  }

  function element(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // A file name without its common folder, breaking only after a path separator.
  function nameCell(tag, folder, name) {
    var cell = element(tag, 'text name');
    cell.title = folder + name;
    var parts = name.split('/');
    for (var k = 0; k < parts.length; k++) {
      cell.appendChild(document.createTextNode(parts[k] + (k + 1 < parts.length ? '/' : '')));
      if (k + 1 < parts.length) cell.appendChild(document.createElement('wbr'));
    }
    return cell;
  }

  // ---- The runs table ----
  var box = document.getElementById('runs-box');
  var table = document.getElementById('runs');
  var thead = table.tHead;
  var filter = document.getElementById('filter');
  var shown = document.getElementById('shown');

  if (folders[0] || folders[1]) {
    var note = [];
    if (folders[0]) note.push('the reference files are in ' + folders[0]);
    if (folders[1]) note.push('the processed files in ' + folders[1]);
    document.getElementById('folders').textContent = 'Folders: ' + note.join(', ') +
        '. The table gives the rest of each name; its full name is in its title.';
  }

  function headRow(t) {
    var tr = element('tr', 't' + t);
    var names = ['#', 'reference', 'processed', 'tags', 'group'];
    var ids = ['n', 'r', 'p', 'k', 'g'];
    for (var c = 0; c < NAMES; c++) {
      var th = element('th', c > 0 ? 'text' : '', names[c]);
      if (c < 3) th.classList.add('name', 'c' + c);
      th.setAttribute('data-col', ids[c]);
      tr.appendChild(th);
    }
    var bands = tables[t].bands;
    for (var b = 0; b < bands.length; b++) {
      var band = element('th', '', 'band ' + bands[b][0]);
      band.appendChild(element('span', 'edges', bands[b][1] + '-' + bands[b][2] + ' Hz'));
      band.setAttribute('data-col', 'b' + b);
      tr.appendChild(band);
    }
    if (baseline) {
      var beyond = element('th', '', 'beyond');
      beyond.setAttribute('data-col', 'x');
      beyond.title = 'bands beyond the tolerance';
      tr.appendChild(beyond);
      var largest = element('th', '', 'largest');
      largest.setAttribute('data-col', 'd');
      largest.title = 'the difference largest in size, and its band';
      tr.appendChild(largest);
    }
    if (sorted.column) {
      var at = tr.querySelector('[data-col="' + sorted.column + '"]');
      if (at) at.setAttribute('aria-sort', sorted.descending ? 'descending' : 'ascending');
    }
    return tr;
  }

  // The band whose difference is largest in size, or -1.
  function largestOf(i) {
    var at = -1;
    var size = 0;
    for (var b = 0; paired(i) && b < bandCount(i); b++) {
      var d = differenceAt(i, b).value;
      if (finite(d) && (at < 0 || Math.abs(d) > size)) {
        at = b;
        size = Math.abs(d);
      }
    }
    return at;
  }

  // A band's cell tells all of its figures in its title, made when the pointer comes to it.
  function bandTitle(i, b) {
    var t = data.t[i];
    if (!paired(i)) {
      return bandName(t, b) + ': ' + (baseline ? 'no baseline record; the figure itself'
                                               : data.figures[data.figure] + ' ' + shownText(i, b));
    }
    return bandName(t, b) + ': new ' + shownText(i, b) + ', baseline ' + baselineText(i, b) +
        ', difference ' + differenceAt(i, b).text + ' dB, tolerance ' + tables[t].bands[b][3];
  }

  function runRow(i, open) {
    var t = data.t[i];
    var body = element('tbody');
    body.setAttribute('data-run', i);
    var tr = element('tr', 't' + t);
    var number = element('td', 'name c0');
    var button = element('button', 'open');
    button.setAttribute('aria-expanded', 'false');
    button.setAttribute('aria-label', 'bands of run ' + (i + 1));
    number.appendChild(button);
    number.appendChild(document.createTextNode(String(i + 1)));
    tr.appendChild(number);
    var reference = nameCell('td', folders[0], data.r[i]);
    reference.classList.add('c1');
    tr.appendChild(reference);
    var processed = nameCell('td', folders[1], data.p[i]);
    processed.classList.add('c2');
    tr.appendChild(processed);
    tr.appendChild(element('td', 'text', data.k[i]));
    if (data.grouped) tr.appendChild(element('td', 'text', data.groups[data.g[i]]));
    var beyond = beyondOf(i);
    var limit = limits[t];
    var bands = bandCount(i);
    for (var b = 0; b < bands; b++) {
      var td;
      if (!paired(i)) {
        td = element('td', baseline ? 'band unpaired' : 'band', shownText(i, b));
      } else {
        var d = differenceAt(i, b);
        td = element('td', 'band', d.text);
        td.style.background = colourOf(d.value, limit, 0.55);
        if (beyond[b]) {
          var falls = d.value === null ? shownAt(i, b) === null : d.value < 0;
          td.classList.add('beyond', falls ? 'fall' : 'rise');
        }
      }
      td.setAttribute('data-band', b);
      tr.appendChild(td);
    }
    if (baseline) {
      if (!paired(i)) {
        tr.appendChild(element('td', 'unpaired', 'no baseline'));
        tr.appendChild(element('td', 'unpaired', 'none'));
      } else {
        var n = beyondCount(i);
        tr.appendChild(element('td', n ? 'beyond' : '', String(n)));
        var at = largestOf(i);
        tr.appendChild(element('td', '', at < 0 ? 'none' : differenceAt(i, at).text + ' in band ' +
                                                       tables[t].bands[at][0]));
      }
    }
    body.appendChild(tr);
    if (open) {
      button.setAttribute('aria-expanded', 'true');
      body.appendChild(detailOf(i, tr.cells.length));
    }
    return body;
  }

  table.addEventListener('mouseover', function (event) {
    var td = event.target.closest('td.band');
    if (!td || td.title) return;
    td.title = bandTitle(Number(td.closest('tbody').getAttribute('data-run')),
                         Number(td.getAttribute('data-band')));
  });

  function cell(row, tag, text, className) {
    var td = element(tag, className, text);
    row.appendChild(td);
    return td;
  }

  // The bands of run i: edges and every figure; with a baseline, its figure and the difference.
  function detailOf(i, columns) {
    var bands = tables[data.t[i]].bands;
    var inner = element('table', 'bands');
    var head = inner.createTHead().insertRow();
    var names = ['band', 'low_hz', 'high_hz'].concat(data.figures);
    if (paired(i)) names = names.concat(['baseline ' + data.figures[data.figure], 'difference', 'tolerance']);
    for (var n = 0; n < names.length; n++) cell(head, 'th', names[n]);
    var body = inner.createTBody();
    var beyond = beyondOf(i);
    for (var b = 0; b < bands.length; b++) {
      var row = body.insertRow();
      cell(row, 'td', String(bands[b][0]));
      cell(row, 'td', bands[b][1]);
      cell(row, 'td', bands[b][2]);
      for (var f = 0; f < data.figures.length; f++) {
        cell(row, 'td', figureAt(i, b, f).text, f === data.figure ? 'shown' : '');
      }
      if (paired(i)) {
        cell(row, 'td', baselineText(i, b));
        cell(row, 'td', differenceAt(i, b).text, beyond[b] ? 'beyond' : '');
        cell(row, 'td', bands[b][3]);
      }
    }
    var tr = element('tr', 'detail');
    var td = element('td');
    td.colSpan = columns;
    td.appendChild(inner);
    tr.appendChild(td);
    return tr;
  }

  // Sorting: the key of every run in a column, kept once made. A key is a number or a text;
  // a figure that is not finite sorts after the finite ones and one that does not exist last,
  // whichever the direction.
  var sorted = { column: null, descending: false };
  var keyCache = {};
  var order = new Array(count);
  for (var o = 0; o < count; o++) order[o] = o;

  function keysOf(column) {
    if (keyCache[column]) return keyCache[column];
    var rank = new Uint8Array(count); // 0 a key, 1 not finite, 2 none
    var value = new Array(count);
    var kind = column.charAt(0);
    var band = kind === 'b' ? Number(column.slice(1)) : -1;
    for (var i = 0; i < count; i++) {
      var v;
      if (kind === 'n') v = i;
      else if (kind === 'r') v = folders[0] + data.r[i];
      else if (kind === 'p') v = folders[1] + data.p[i];
      else if (kind === 'k') v = data.k[i];
      else if (kind === 'g') v = data.groups[data.g[i]];
      else if (kind === 'x') v = paired(i) ? beyondCount(i) : null;
      else if (kind === 'd') {
        var at = largestOf(i);
        v = at < 0 ? null : Math.abs(differenceAt(i, at).value);
      } else if (band >= bandCount(i)) v = null;
      else v = cellValue(i, band);
      if (v === null || v === undefined || (typeof v === 'number' && isNaN(v))) rank[i] = 2;
      else if (typeof v === 'number' && !isFinite(v)) rank[i] = 1;
      value[i] = v;
    }
    keyCache[column] = { rank: rank, value: value };
    return keyCache[column];
  }

  function sortBy(column) {
    var descending = sorted.column === column ? !sorted.descending : false;
    var keys = keysOf(column);
    var rank = keys.rank;
    var value = keys.value;
    var up = descending ? -1 : 1;
    order.sort(function (a, b) {
      if (rank[a] !== rank[b]) return rank[a] - rank[b];
      if (rank[a] === 0) {
        var x = value[a];
        var y = value[b];
        if (x < y) return -up;
        if (x > y) return up;
      }
      return a - b;
    });
    sorted = { column: column, descending: descending };
    refresh();
  }

  function onHeadClick(event) {
    var th = event.target.closest('th[data-col]');
    if (th && !event.target.closest('table.bands')) sortBy(th.getAttribute('data-col'));
  }
  table.addEventListener('click', onHeadClick);

  // The filter: file names and tags, as given, in any case.
  var haystacks = null;
  function matches(i, needle) {
    if (haystacks === null) {
      haystacks = new Array(count);
      for (var k = 0; k < count; k++) {
        haystacks[k] = (folders[0] + data.r[k] + '\n' + folders[1] + data.p[k] + '\n' +
                        data.k[k]).toLowerCase();
      }
    }
    return haystacks[i].indexOf(needle) >= 0;
  }

  // What the table shows: every band table's runs that the filter leaves, in the sorted order,
  // each band table after the first headed by its own row. Heads are -1 - t.
  var items = [];
  var heads = 0;
  var opened = {};
  var current = -1; // the band table whose heading the table's head shows

  function refresh() {
    var needle = filter.value.toLowerCase();
    var byTable = tables.map(function () { return []; });
    var matched = 0;
    for (var k = 0; k < order.length; k++) {
      var i = order[k];
      if (needle === '' || matches(i, needle)) {
        byTable[data.t[i]].push(i);
        matched++;
      }
    }
    items = [];
    heads = 0;
    for (var t = 0; t < tables.length; t++) {
      if (t > 0 && tables.length > 1) {
        items.push(-1 - t);
        heads++;
      }
      Array.prototype.push.apply(items, byTable[t]);
    }
    shown.textContent = matched + ' of ' + count + ' runs shown';
    current = -1;
    box.scrollTop = 0;
    draw(0);
  }

  // Rows are as tall as their names need; the rows not drawn are reckoned at the drawn rows'
  // mean height.
  var rowHeight = 25;
  var headHeight = 45;
  var drawn = { start: 0, end: 0 };
  var before = element('tbody', 'spacer');
  var after = element('tbody', 'spacer');

  function headsBefore(n) {
    var h = 0;
    for (var k = 0; k < Math.min(n, items.length) && h < heads; k++) if (items[k] < 0) h++;
    return h;
  }

  function offsetOf(n) {
    var h = heads ? headsBefore(n) : 0;
    return (n - h) * rowHeight + h * headHeight;
  }

  function firstInView() {
    var y = box.scrollTop;
    var n = Math.floor(y / rowHeight);
    while (n > 0 && offsetOf(n) > y) n--;
    return Math.min(n, Math.max(items.length - 1, 0));
  }

  function draw(start) {
    var whole = items.length <= WHOLE_TABLE;
    if (whole) start = 0;
    var end = whole ? items.length
        : Math.min(items.length, start + 2 * OVERSCAN + Math.ceil(box.clientHeight / rowHeight));
    var parts = [thead, before];
    for (var k = start; k < end; k++) {
      var item = items[k];
      if (item < 0) {
        var head = element('tbody', 'band-table');
        head.setAttribute('data-table', -1 - item);
        var title = element('tr', 'title');
        title.appendChild(element('th', 'text', 'Band table: ' + tables[-1 - item].name));
        head.appendChild(title);
        head.appendChild(headRow(-1 - item));
        parts.push(head);
      } else {
        parts.push(runRow(item, opened[item] === true));
      }
    }
    parts.push(after);
    table.replaceChildren.apply(table, parts);
    before.style.height = offsetOf(start) + 'px';
    after.style.height = (offsetOf(items.length) - offsetOf(end)) + 'px';
    drawn = { start: start, end: end };
    if (end > start && start === 0 && rowHeight === 25) {
      // Measured once, from the first rows drawn.
      var rows = 0;
      var height = 0;
      for (var b = 1; b < parts.length - 1; b++) {
        if (parts[b].getAttribute('data-run') !== null) {
          height += parts[b].offsetHeight;
          rows++;
        }
      }
      if (rows > 0 && height > 0) {
        rowHeight = height / rows;
        after.style.height = (offsetOf(items.length) - offsetOf(end)) + 'px';
      }
    }
    headFor(start);
  }

  // The table's head shows the heading of the band table whose rows are under it: that of the
  // first row drawn, or of the last band table's heading drawn that has passed under it.
  function headFor(start) {
    var t = 0;
    for (var k = Math.min(start, items.length - 1); k >= 0; k--) {
      var item = items[k];
      if (item < 0) { t = -1 - item; break; }
      if (k === 0) t = data.t[item];
    }
    if (tables.length > 1) {
      var under = thead.getBoundingClientRect().bottom;
      var heads = table.querySelectorAll('tbody.band-table');
      for (var h = 0; h < heads.length; h++) {
        if (heads[h].getBoundingClientRect().top < under) t = Number(heads[h].getAttribute('data-table'));
      }
    }
    if (t !== current && tables.length > 0) {
      current = t;
      thead.replaceChildren(headRow(t));
    }
  }

  box.addEventListener('scroll', function () {
    var first = firstInView();
    var last = first + Math.ceil(box.clientHeight / rowHeight);
    var margin = OVERSCAN / 3;
    if ((first < drawn.start + margin && drawn.start > 0) ||
        (last > drawn.end - margin && drawn.end < items.length)) {
      draw(Math.max(0, first - OVERSCAN));
    } else if (tables.length > 1) {
      headFor(drawn.start);
    }
  }, { passive: true });

  filter.addEventListener('input', refresh);

  table.addEventListener('click', function (event) {
    var button = event.target.closest('button.open');
    if (!button) return;
    var body = button.closest('tbody');
    var i = Number(body.getAttribute('data-run'));
    var open = button.getAttribute('aria-expanded') === 'true';
    if (open) {
      body.rows[1].remove();
      delete opened[i];
    } else {
      body.appendChild(detailOf(i, body.rows[0].cells.length));
      opened[i] = true;
    }
    button.setAttribute('aria-expanded', open ? 'false' : 'true');
  });

  // ---- The heatmap: a row per run (with a baseline, per pair) of a band table, a cell per
  // band; rows of a fixed height, those far from the view not drawn. ----
  var HEAT_ROW = 16;

  function heatmap(block) {
    var t = Number(block.getAttribute('data-table'));
    var bands = tables[t].bands;
    var rows = [];
    for (var i = 0; i < count; i++) {
      if (data.t[i] === t && (!baseline || paired(i))) rows.push(i);
    }
    var limit = limits[t];
    var columns = 'var(--hm-label) repeat(' + bands.length + ', minmax(0, 1fr))';

    var legend = element('div', 'hm-legend');
    legend.appendChild(element('span', '', '-' + limit.toFixed(6) + ' dB'));
    var bar = element('span', 'hm-bar');
    bar.style.background = 'linear-gradient(to right, ' + colourOf(-limit, limit, 1) + ', #fff, ' +
        colourOf(limit, limit, 1) + ')';
    legend.appendChild(bar);
    legend.appendChild(element('span', '', '+' + limit.toFixed(6) + ' dB'));
    if (baseline) legend.appendChild(element('span', 'hm-key', '\u00d7 beyond the tolerance'));
    if (baseline && rows.length === 0) {
      legend.appendChild(element('span', 'hm-key', 'no run of this band table has a pair'));
    }
    block.appendChild(legend);

    var head = element('div', 'hm-row hm-head');
    head.style.gridTemplateColumns = columns;
    head.appendChild(element('span', 'hm-label', baseline ? 'pair' : 'run'));
    for (var b = 0; b < bands.length; b++) {
      var h = element('span', 'hm-band', String(bands[b][0]));
      h.title = bandName(t, b);
      head.appendChild(h);
    }
    block.appendChild(head);

    var scroller = element('div', 'hm-box');
    var top = element('div');
    var bottom = element('div');
    scroller.appendChild(top);
    scroller.appendChild(bottom);
    block.appendChild(scroller);

    function row(i) {
      var div = element('div', 'hm-row');
      div.style.gridTemplateColumns = columns;
      var label = element('span', 'hm-label', data.p[i]);
      label.title = folders[1] + data.p[i];
      div.appendChild(label);
      var beyond = beyondOf(i);
      for (var b = 0; b < bands.length; b++) {
        var c = element('span', 'hm-cell');
        c.setAttribute('data-cell', '');
        c.setAttribute('data-run', i);
        c.setAttribute('data-band', bands[b][0]);
        var what;
        if (baseline) {
          var d = differenceAt(i, b);
          c.style.background = colourOf(d.value, limit, 1);
          c.setAttribute('data-difference', d.text);
          what = 'difference ' + d.text + ' dB, tolerance ' + bands[b][3];
          if (beyond[b]) {
            c.classList.add('beyond');
            c.textContent = '\u00d7';
            if (!(Math.abs(d.value) / limit <= 0.55)) c.classList.add('dark');
            what += ', beyond';
          }
        } else {
          c.style.background = colourOf(shownAt(i, b), limit, 1);
          what = data.figures[data.figure] + ' ' + shownText(i, b) + ' dB';
        }
        c.title = folders[1] + data.p[i] + ', ' + bandName(t, b) + ': ' + what;
        div.appendChild(c);
      }
      return div;
    }

    var span = { start: 0, end: 0 };
    function drawRows(start) {
      var whole = rows.length <= WHOLE_HEATMAP;
      if (whole) start = 0;
      var end = whole ? rows.length
          : Math.min(rows.length, start + 2 * OVERSCAN + Math.ceil(scroller.clientHeight / HEAT_ROW));
      var parts = [top];
      for (var k = start; k < end; k++) parts.push(row(rows[k]));
      parts.push(bottom);
      scroller.replaceChildren.apply(scroller, parts);
      top.style.height = start * HEAT_ROW + 'px';
      bottom.style.height = (rows.length - end) * HEAT_ROW + 'px';
      span = { start: start, end: end };
    }
    drawRows(0);
    scroller.addEventListener('scroll', function () {
      var first = Math.floor(scroller.scrollTop / HEAT_ROW);
      var last = first + Math.ceil(scroller.clientHeight / HEAT_ROW);
      var margin = OVERSCAN / 3;
      if ((first < span.start + margin && span.start > 0) ||
          (last > span.end - margin && span.end < rows.length)) {
        drawRows(Math.max(0, first - OVERSCAN));
      }
    }, { passive: true });
  }

  var blocks = document.querySelectorAll('#heatmap .heatmap-block');
  for (var hb = 0; hb < blocks.length; hb++) heatmap(blocks[hb]);

  // On a narrow screen the groups' tables of figures start closed: their plots fit, they
  // do not.
  if (window.matchMedia('(max-width: 700px)').matches) {
    var figures = document.querySelectorAll('details.figures');
    for (var fd = 0; fd < figures.length; fd++) figures[fd].open = false;
  }

  refresh();
})();

// Injected into a copy of the help page: once the page has loaded, looks at it as the
// browser laid it out and writes {width, blocks, problems} as JSON into a hidden
// block of its own at the end of the body. expectedSections and expectedBlocks
// ("section/block") come from the test script, which judges the findings.
(function () {
  var cjk = /[\u3400-\u9fff\uf900-\ufaff\uff00-\uffef]/;
  var latin = /[A-Za-z]{3}/;
  var pageUrl = location.href.split('#')[0];

  function describe(element) {
    if (element.id)
      return '#' + element.id;
    var firstLine = element.textContent.split('\n')[0];
    return element.tagName.toLowerCase() + ' "' + firstLine.slice(0, 40) + '"';
  }

  // Both languages in every section: a bilingual heading, Chinese and English text,
  // and each Chinese paragraph followed by its English one.
  function checkSections(problems) {
    expectedSections.forEach(function (id) {
      var section = document.getElementById(id);
      if (!section || section.tagName !== 'SECTION') {
        problems.push('no section #' + id);
        return;
      }
      var heading = section.querySelector('h2');
      if (!heading || !cjk.test(heading.textContent) || !latin.test(heading.textContent))
        problems.push('#' + id + ': the heading is not in both languages');
      var chinese = section.querySelectorAll('[lang="zh-CN"]');
      var english = section.querySelectorAll('[lang="en"]');
      if (chinese.length === 0)
        problems.push('#' + id + ': no Chinese text');
      if (english.length === 0)
        problems.push('#' + id + ': no English text');
      chinese.forEach(function (element) {
        if (!cjk.test(element.textContent))
          problems.push('#' + id + ': Chinese text without Chinese: ' + describe(element));
      });
      english.forEach(function (element) {
        if (cjk.test(element.textContent) || !latin.test(element.textContent))
          problems.push('#' + id + ': English text that is not English: ' + describe(element));
      });
      section.querySelectorAll('p[lang="zh-CN"]').forEach(function (p) {
        var next = p.nextElementSibling;
        if (!next || next.tagName !== 'P' || next.getAttribute('lang') !== 'en')
          problems.push('#' + id + ': a Chinese paragraph without its English one: ' + describe(p));
      });
      section.querySelectorAll('p[lang="en"]').forEach(function (p) {
        var previous = p.previousElementSibling;
        if (!previous || previous.tagName !== 'P' || previous.getAttribute('lang') !== 'zh-CN')
          problems.push('#' + id + ': an English paragraph without its Chinese one: ' + describe(p));
      });
    });
    expectedBlocks.forEach(function (entry) {
      var section = entry.split('/')[0], id = entry.split('/')[1];
      var block = document.getElementById(id);
      if (!block || block.tagName !== 'PRE' || !block.closest('#' + section))
        problems.push('no example block #' + id + ' in #' + section);
      else if (block.textContent.trim().split('\n').length < 3)
        problems.push('#' + id + ': the example is missing or too short');
    });
  }

  // Every code block fits its box at this width, and at narrower ones its lines wrap
  // or the block scrolls rather than lines being cut off.
  function checkBlocks(problems) {
    var blocks = document.querySelectorAll('pre');
    blocks.forEach(function (pre) {
      if (pre.scrollWidth > pre.clientWidth)
        problems.push(describe(pre) + ': the code is ' + pre.scrollWidth + ' px wide, its box '
                      + pre.clientWidth + ' px');
      var style = getComputedStyle(pre);
      var wraps = style.whiteSpace !== 'pre' && style.whiteSpace !== 'nowrap';
      var scrolls = style.overflowX === 'auto' || style.overflowX === 'scroll';
      if (!wraps && !scrolls)
        problems.push(describe(pre) + ': lines neither wrap nor scroll (white-space '
                      + style.whiteSpace + ', overflow-x ' + style.overflowX + ')');
    });
    var page = document.documentElement;
    if (page.scrollWidth > page.clientWidth)
      problems.push('the page is ' + page.scrollWidth + ' px wide, the window shows '
                    + page.clientWidth + ' px');
    return blocks.length;
  }

  function outside(value) {
    var url;
    try {
      url = new URL(value, document.baseURI);
    } catch (error) {
      return true;
    }
    return url.protocol !== 'data:' && url.href.split('#')[0] !== pageUrl;
  }

  // Nothing comes from outside the page: no attribute or style names another
  // resource, the browser fetched nothing, and every in-page link has its target.
  function checkResources(problems) {
    var attributes = ['src', 'srcset', 'href', 'data', 'poster', 'action', 'formaction',
                      'background', 'xlink:href', 'manifest'];
    document.querySelectorAll('*').forEach(function (element) {
      attributes.forEach(function (name) {
        var value = element.getAttribute(name);
        if (value === null)
          return;
        var parts = name === 'srcset' ? value.split(',') : [value];
        parts.forEach(function (part) {
          var candidate = part.trim().split(/\s+/)[0];
          if (outside(candidate))
            problems.push('<' + element.tagName.toLowerCase() + ' ' + name + '="' + value
                          + '"> points outside the page');
        });
      });
      var inline = element.getAttribute('style');
      if (inline && /url\(|image-set\(/i.test(inline))
        problems.push('<' + element.tagName.toLowerCase() + ' style="' + inline + '"> names a resource');
    });
    Array.prototype.forEach.call(document.styleSheets, function (sheet) {
      if (sheet.href)
        problems.push('style sheet ' + sheet.href + ' comes from outside the page');
      Array.prototype.forEach.call(sheet.cssRules, function (rule) {
        if (/url\(|@import|image-set\(/i.test(rule.cssText))
          problems.push('style rule names a resource: ' + rule.cssText);
      });
    });
    performance.getEntriesByType('resource').forEach(function (entry) {
      problems.push('the browser fetched ' + entry.name);
    });
    document.querySelectorAll('a[href^="#"]').forEach(function (link) {
      var target = decodeURIComponent(link.getAttribute('href').slice(1));
      if (!document.getElementById(target))
        problems.push('link ' + link.getAttribute('href') + ' has no target');
    });
  }

  function probe() {
    var problems = [];
    checkSections(problems);
    var blocks = checkBlocks(problems);
    checkResources(problems);
    var findings = document.createElement('pre');
    findings.id = 'help-page-findings';
    findings.textContent = JSON.stringify({width: window.innerWidth, blocks: blocks,
                                           problems: problems});
    findings.style.display = 'none';
    document.body.appendChild(findings);
  }

  window.addEventListener('load', function () {
    document.fonts.ready.then(probe);
  });
})();
